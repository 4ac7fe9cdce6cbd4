#pragma once
// The administration commands of kvserver: users, the consistency check and the backup. Each returns
// the process's exit status: 0 done, 1 failed (the reason on `err`), 2 wrong use.

#include "password_source.h"

#include "server/store/sqlite_macro_store.h"

#include <ostream>
#include <string>
#include <vector>

namespace kv::server {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct AdminContext {
    std::ostream& out;
    std::ostream& err;
    IPasswordSource& passwords;
};

// `words`: what follows the command's own name.
int RunUserCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context);
int RunCheckCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context);
int RunBackupCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context);

} // namespace kv::server
