#pragma once
// Where the administration commands get a password from: never the command line (other users see it).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::server {

class IPasswordSource {
public:
    virtual ~IPasswordSource() = default;
    // The password as typed (UTF-8, without the line end); none when the input ended or failed.
    // `confirm`: ask a second time where that helps (a terminal) and give none when the two differ.
    virtual std::optional<std::string> ReadPassword(std::string_view prompt, bool confirm,
                                                    std::string& error) = 0;
};

// A terminal on standard input: prompts on standard error and reads with echo off. Otherwise one line of
// standard input (for scripts).
std::unique_ptr<IPasswordSource> MakeStandardInputPasswordSource();

} // namespace kv::server
