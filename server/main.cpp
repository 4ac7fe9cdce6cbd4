// kvserver: the macro server for teams. The administration commands work on the database directly; the
// server itself is the command "serve".

#include "admin/admin_commands.h"
#include "admin/command_line.h"
#include "admin/log_text.h"

#include "server/engine/server_runner_posix.h"
#include "server/store/sqlite_macro_store.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace kv::server;

using CommandFunction = int (*)(SqliteMacroStore& store, const std::vector<std::string>& words,
                                AdminContext& context);

// An entry of the dispatch table: the first word names the command, and run gets the words after
// it.
struct Command {
    const char* name;
    CommandFunction run;
};

// The commands that work on an open store; "serve" runs the network server over it.
constexpr Command kCommands[] = {
    {"user", &RunUserCommand},
    {"check", &RunCheckCommand},
    {"backup", &RunBackupCommand},
    {"serve", [](SqliteMacroStore& store, const std::vector<std::string>& words,
                 AdminContext&) { return RunServeCommand(store, words); }},
};

// Parses the global options and the command word, opens the store, then runs the command over it;
// each failure before that returns a usage or failure exit code.
int Run(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<ServerCommandLine> line = ParseServerCommandLine(args, error);
    if (!line) {
        std::cerr << "kvserver: " << error << '\n';
        return kExitUsage;
    }
    // Help wins over any command and needs no database.
    if (line->help) {
        std::cout << UsageText() << "\nflags of serve:\n" << ServeUsage();
        return kExitOk;
    }
    if (line->words.empty()) {
        std::cerr << UsageText();
        return kExitUsage;
    }
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (line->words[0] == candidate.name) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        // The unknown word comes from the command line, so it is escaped before being printed.
        std::cerr << "kvserver: " << EscapeForLog(line->words[0]) << " is not a command (kvserver --help)\n";
        return kExitUsage;
    }
    // The store is opened only after the command is known, with the storage bounds from the
    // command line.
    StoreOptions options;
    options.limits = line->limits;
    std::unique_ptr<SqliteMacroStore> store;
    try {
        store = SqliteMacroStore::Open(line->databasePath, options);
    } catch (const StoreOpenError& failure) {
        std::cerr << "kvserver: " << EscapeForLog(failure.what()) << '\n';
        return kExitFailed;
    }
    // Admin commands read passwords from standard input; serve ignores the context.
    const std::unique_ptr<IPasswordSource> passwords = MakeStandardInputPasswordSource();
    AdminContext context{std::cout, std::cerr, *passwords};
    // The command's own words, without its name.
    const std::vector<std::string> words(line->words.begin() + 1, line->words.end());
    return command->run(*store, words, context);
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Any std::exception escaping a command ends here as a failure exit, with its text
        // escaped.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "kvserver: " << EscapeForLog(error.what()) << '\n';
        return kExitFailed;
    }
}
