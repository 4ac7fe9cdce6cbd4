/*
 * Carries out the kvserver administration commands "user", "check" and "backup" against a
 * SqliteMacroStore and returns the process exit status. The words after "user" are checked in
 * order: first the action, then the user name converted to the clients' code page, then the
 * action's own options. Passwords come from the context's password source and are turned into a
 * digest before any store call. Store results and faults are reported on the context's streams.
 * Usage() marks wrong use and Failed() marks a failed operation.
 */
#include "admin_commands.h"

#include "code_page.h"
#include "log_text.h"

#include "password_digest.h"
#include "framework/macro_guid_text.h"

#include <algorithm>

namespace kv::server {

namespace {

// Wrong use: the message, a pointer to --help, and exit status 2.
int Usage(AdminContext& context, const std::string& text) {
    context.err << "kvserver: " << text << " (kvserver --help lists the commands)\n";
    return kExitUsage;
}

// A failed operation: the message only, and exit status 1.
int Failed(AdminContext& context, const std::string& text) {
    context.err << "kvserver: " << text << '\n';
    return kExitFailed;
}

// The user name in the clients' code page.
std::optional<std::string> CodePageName(const std::string& typed, AdminContext& context) {
    // On either error the message is already written here; the caller only returns kExitUsage.
    std::string error;
    std::optional<std::string> name = Utf8ToWindows1252(typed, error);
    if (!name) {
        context.err << "kvserver: the user name cannot be used: " << error << '\n';
    } else if (!IsValidUserName(*name)) {
        context.err << "kvserver: a user name has 1 to " << kMaxUserNameBytes << " characters\n";
        name.reset();
    }
    return name;
}

// Asks twice at a terminal. After use, both the typed text and its code-page bytes are overwritten
// with zeros, so the password does not linger in those buffers. Emptiness is checked after
// conversion, on the bytes a client would send.
std::optional<PasswordDigest> AskPassword(const std::string& shownName, AdminContext& context) {
    std::string error;
    std::optional<std::string> typed =
        context.passwords.ReadPassword("Password for " + shownName + ": ", true, error);
    if (!typed) {
        context.err << "kvserver: " << error << '\n';
        return std::nullopt;
    }
    std::optional<std::string> bytes = Utf8ToWindows1252(*typed, error);
    std::fill(typed->begin(), typed->end(), '\0');
    if (!bytes) {
        context.err << "kvserver: the password cannot be used: " << error << '\n';
        return std::nullopt;
    }
    if (bytes->empty()) {
        context.err << "kvserver: the password is empty\n";
        return std::nullopt;
    }
    const PasswordDigest digest = DigestOfPassword(*bytes);
    std::fill(bytes->begin(), bytes->end(), '\0');
    return digest;
}

int Report(const UserResult& result, const std::string& shownName, AdminContext& context) {
    if (result.Ok()) {
        return kExitOk;
    }
    // The store's own text is appended after the quoted name.
    return Failed(context, "user " + shownName + ": " + result.text);
}

} // namespace

int RunUserCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context) {
    if (words.empty()) {
        return Usage(context, "user needs add, passwd, del, list or set");
    }
    const std::string& action = words[0];
    if (action == "list") {
        if (words.size() != 1) {
            return Usage(context, "user list takes no more words");
        }
        // Names are stored as code-page bytes, so each is converted back to UTF-8 and escaped
        // before it is printed in three tab-separated columns.
        for (const UserAccount& account : store.ListUsers()) {
            context.out << EscapeForLog(Windows1252ToUtf8(account.name)) << '\t'
                        << (account.mayChangePassword ? "may-change-password" : "fixed-password") << '\t'
                        << GuidText(account.personalRoot) << '\n';
        }
        return kExitOk;
    }
    if (words.size() < 2) {
        return Usage(context, "user " + action + " needs a user name");
    }
    // The name is checked before the action is matched, so a bad name gives exit 2 even when the
    // action is unknown.
    const std::optional<std::string> name = CodePageName(words[1], context);
    if (!name) {
        return kExitUsage;
    }
    // Messages show the name as typed, escaped and quoted, rather than the converted bytes.
    const std::string shown = "\"" + EscapeForLog(words[1]) + "\"";
    const std::vector<std::string> rest(words.begin() + 2, words.end());

    if (action == "add") {
        bool mayChange = true;
        // The only option accepted; giving it more than once is allowed.
        for (const std::string& option : rest) {
            if (option != "--no-password-change") {
                return Usage(context, "user add does not know " + EscapeForLog(option));
            }
            mayChange = false;
        }
        // Checking first avoids asking for a password that could not be used. AddUser's own result
        // is still reported.
        if (store.FindUser(*name)) {
            return Failed(context, "user " + shown + " exists already");
        }
        const std::optional<PasswordDigest> digest = AskPassword(shown, context);
        if (!digest) {
            return kExitFailed;
        }
        const int status = Report(store.AddUser(*name, *digest, mayChange), shown, context);
        if (status == kExitOk) {
            context.out << "added user " << shown << '\n';
        }
        return status;
    }
    if (action == "passwd") {
        if (!rest.empty()) {
            return Usage(context, "user passwd takes only the user name");
        }
        if (!store.FindUser(*name)) {
            return Failed(context, "user " + shown + ": no such user");
        }
        const std::optional<PasswordDigest> digest = AskPassword(shown, context);
        if (!digest) {
            return kExitFailed;
        }
        return Report(store.SetPasswordDigest(*name, *digest), shown, context);
    }
    if (action == "del") {
        if (!rest.empty()) {
            return Usage(context, "user del takes only the user name");
        }
        // There is no FindUser first; a missing user is reported through DeleteUser's result.
        const int status = Report(store.DeleteUser(*name), shown, context);
        if (status == kExitOk) {
            context.out << "deleted user " << shown << " and the user's personal macros\n";
        }
        return status;
    }
    if (action == "set") {
        // Exactly two words: "--password-change", then "yes" or "no".
        if (rest.size() != 2 || rest[0] != "--password-change" || (rest[1] != "yes" && rest[1] != "no")) {
            return Usage(context, "user set needs --password-change yes or --password-change no");
        }
        return Report(store.SetMayChangePassword(*name, rest[1] == "yes"), shown, context);
    }
    return Usage(context, "user " + EscapeForLog(action) + " is not a command");
}

int RunCheckCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context) {
    if (!words.empty()) {
        return Usage(context, "check takes no words");
    }
    const std::vector<std::string> faults = store.Check();
    for (const std::string& fault : faults) {
        context.out << "fault: " << fault << '\n';
    }
    if (!faults.empty()) {
        // For example, one fault prints "1 fault found", and any fault gives exit status 1.
        context.out << faults.size() << (faults.size() == 1 ? " fault" : " faults") << " found\n";
        return kExitFailed;
    }
    context.out << "the database is sound\n";
    return kExitOk;
}

int RunBackupCommand(SqliteMacroStore& store, const std::vector<std::string>& words, AdminContext& context) {
    if (words.size() != 1) {
        return Usage(context, "backup needs one file name");
    }
    try {
        store.Backup(words[0]);
    } catch (const std::exception& error) {
        return Failed(context, error.what());
    }
    context.out << "backup written to " << EscapeForLog(words[0]) << '\n';
    return kExitOk;
}

} // namespace kv::server
