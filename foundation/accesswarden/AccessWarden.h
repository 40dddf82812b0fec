#pragma once
// Secure::CAccessWarden: the process's login manager. Logs a user in against the table Users
// and holds that user; every module of the process asks it for the active user through the
// exported cell Secure_g_AccessWarden.
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"
#include "foundation/accesswarden/User.h"

#include <mutex>
#include <string>

namespace Secure {

class ILoginPrompt;

class CAccessWarden : public zrx::SingletonHolder<CAccessWarden> {
public:
    // Tries to log in through the prompt set with SetLoginPrompt, at most MaxAttempts times.
    // While the first administrator has no password, asks for a new one twice first and stores
    // it only if no other start stored one meanwhile. A user without a password or without the
    // login right 128 is refused. True when a user is now active; no prompt set gives false.
    bool Login();

    // A copy of the active user (id -1 and no rights before a login). Thread-safe.
    CUser ActiveUser() const;
    void SetActiveUser(const CUser& user);
    // Reads the active user's data and rights again; a user removed meanwhile keeps its id and
    // loses every right. Database errors raise.
    void RefreshActiveUser();
    // Back to nobody (id -1).
    void Logout();

    // Not owned; null leaves Login without a way to ask.
    void SetLoginPrompt(ILoginPrompt* prompt);
    ILoginPrompt* LoginPrompt() const;

    static constexpr int MaxAttempts = 3;

private:
    // Whether user 0 still has no password hash.
    static bool FirstStartPending();
    // Asks for and stores user 0's first password. True when stored by this call; false when
    // cancelled (*cancelled set) or another start stored one first.
    bool SetFirstPassword(ILoginPrompt& prompt, bool* cancelled);

    mutable std::mutex m_Lock;
    CUser m_ActiveUser;
    ILoginPrompt* m_Prompt = nullptr;
};

}  // namespace Secure
