/*
 * Checks typed credentials against the table Users and keeps the resulting user for the process.
 * Login first handles a start where user 0 has no password, then asks for name and password, and
 * finally loads the user and tests the login right. The active user is replaced only after all of
 * these succeed, so a failed login leaves the previous one in place. m_Lock covers just the short
 * accesses to the active user and the prompt pointer, not the prompting or the database work.
 */
#include "foundation/accesswarden/AccessWarden.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Log/Log.h"
#include "foundation/accesswarden/LoginPrompt.h"
#include "foundation/accesswarden/PasswordHash.h"
#include "foundation/accesswarden/UsersList.h"
#include "platform/ibx/IBSQL.h"

namespace Secure {

namespace {

const char* const BadCredentials = "Неверное имя пользователя или пароль";
const char* const NoLoginRight = "Вход в программу запрещён";

// Clears the typed texts however the block ends.
struct CWipeGuard {
    // Held by reference, so a guard must be declared after its two strings: it is then destroyed
    // first, while they still exist.
    std::string& a;
    std::string& b;
    ~CWipeGuard() {
        WipeText(a);
        WipeText(b);
    }
};

struct CStoredLogin {
    int Id = -1;
    std::string Hash;
};

// The row of the login, case ignored; Id -1 when there is none.
CStoredLogin FindLogin(const std::string& login) {
    CStoredLogin result;
    DB::InRead("Ошибка при проверке пользователя", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.LogExecution = false;
        sql.SetSQL(" select IDs, PasswordHash from Users where upper( Login ) = upper( :Login ) ");
        // Bound as a parameter, so quotes in the typed name do not become part of the SQL.
        sql.ParamByName("Login").SetAsString(login);
        sql.ExecQuery();
        // Only the first matching row is used; without one, Id stays -1.
        if (!sql.Eof()) {
            result.Id = sql.FieldByName("IDs").AsInteger();
            result.Hash = sql.FieldByName("PasswordHash").AsString();
        }
        sql.Close();
    });
    return result;
}

}  // namespace

CUser CAccessWarden::ActiveUser() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_ActiveUser;
}

void CAccessWarden::SetActiveUser(const CUser& user) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ActiveUser = user;
}

void CAccessWarden::Logout() {
    SetActiveUser(CUser());
}

void CAccessWarden::SetLoginPrompt(ILoginPrompt* prompt) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Prompt = prompt;
}

ILoginPrompt* CAccessWarden::LoginPrompt() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Prompt;
}

void CAccessWarden::RefreshActiveUser() {
    const CUser current = ActiveUser();
    // Nobody is logged in, so there is no row to read.
    if (current.Id() < 0) return;
    std::optional<CUser> fresh = CUsersList::LoadUser(current.Id());
    if (!fresh) {
        Log::WriteToLog("[Secure::CAccessWarden::RefreshActiveUser]: пользователь %d удалён, права сняты",
                        current.Id());
        // The copy keeps the id and names, so the process still knows who was working, while
        // IsAccess and IsAllowExecute now answer false for everything.
        CUser stripped = current;
        stripped.SetAccessWord(0);
        stripped.SetExecuteRights({});
        fresh = stripped;
    }
    SetActiveUser(*fresh);
}

bool CAccessWarden::FirstStartPending() {
    bool pending = false;
    DB::InRead("Ошибка при проверке пользователя", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.LogExecution = false;
        sql.SetSQL(" select PasswordHash from Users where IDs = 0 ");
        sql.ExecQuery();
        // A missing row 0 counts as not pending, and Login then goes on to the ordinary prompt.
        pending = !sql.Eof() && sql.FieldByName("PasswordHash").AsString().empty();
        sql.Close();
    });
    return pending;
}

bool CAccessWarden::SetFirstPassword(ILoginPrompt& prompt, bool* cancelled) {
    std::string message;
    // There is no limit on attempts here: the loop repeats on an empty or mismatched password and
    // ends on cancel or after one update. The message lives outside the loop so that the next
    // prompt can show why the last entry was rejected.
    for (;;) {
        std::string password, confirm;
        CWipeGuard wipe{password, confirm};
        if (!prompt.AskNewPassword("admin", password, confirm, message)) {
            *cancelled = true;
            return false;
        }
        if (password.empty()) {
            message = "Пароль не может быть пустым";
            continue;
        }
        if (password != confirm) {
            message = "Пароли не совпадают";
            continue;
        }
        // Hashed before the write transaction begins, so the deliberately slow computation does
        // not prolong it.
        const std::string hash = HashPassword(password);
        int64_t stored = 0;
        DB::InWrite("Ошибка при сохранении пароля", [&](TIBTransaction* tr) {
            TIBSQL sql(tr);
            sql.LogExecution = false;
            // Only while no hash is stored: a second start racing this one then logs in normally.
            sql.SetSQL(
                " update Users set PasswordHash = :PasswordHash "
                " where IDs = 0 and ( PasswordHash is null or PasswordHash = '' ) ");
            sql.ParamByName("PasswordHash").SetAsString(hash);
            sql.ExecQuery();
            stored = sql.RowsAffected();
        });
        if (stored == 1) Log::WriteToLog("[Secure::CAccessWarden::Login]: задан пароль первого администратора");
        // Zero rows means another start stored a hash first. *cancelled stays false in that case,
        // which sends Login to the ordinary prompt instead of ending it.
        return stored == 1;
    }
}

bool CAccessWarden::Login() {
    // The pointer is used without the lock while the person types, so the prompt must stay alive
    // until Login returns.
    ILoginPrompt* prompt = LoginPrompt();
    if (!prompt) {
        Log::WriteToLog("[Secure::CAccessWarden::Login][E]: нет способа запросить имя и пароль");
        return false;
    }
    int userId = -1;
    if (FirstStartPending()) {
        bool cancelled = false;
        // User 0 has just chosen the password, so the loop below is skipped, but the login right
        // is still checked.
        if (SetFirstPassword(*prompt, &cancelled)) userId = 0;
        if (cancelled) return false;
    }
    std::string message;
    // With MaxAttempts 3, the first prompt has no message, the second and third show the previous
    // failure, and the third failure is reported through Refused.
    for (int attempt = 0; userId < 0 && attempt < MaxAttempts; ++attempt) {
        std::string login, password;
        CWipeGuard wipe{login, password};
        if (!prompt->AskLogin(login, password, message)) return false;
        const CStoredLogin stored = FindLogin(login);
        // The id test comes first, so an unknown name never reaches the hash check. A user without
        // a stored hash fails in VerifyPassword.
        if (stored.Id >= 0 && VerifyPassword(stored.Hash, password)) {
            userId = stored.Id;
            break;
        }
        // Never the typed text: a password typed into the login field would land in the log.
        if (stored.Id >= 0)
            Log::WriteToLog("[Secure::CAccessWarden::Login]: неудачная попытка входа пользователя %d", stored.Id);
        else
            Log::WriteToLog("[Secure::CAccessWarden::Login]: неудачная попытка входа с неизвестным именем");
        message = BadCredentials;
    }
    if (userId < 0) {
        prompt->Refused(BadCredentials);
        return false;
    }
    // Rights are read only after the password matched. A user deleted in between loads as nothing
    // and is refused like one without the login right.
    std::optional<CUser> user = CUsersList::LoadUser(userId);
    if (!user || !user->IsAccess(AccessLogin)) {
        Log::WriteToLog("[Secure::CAccessWarden::Login]: пользователю %d вход запрещён", userId);
        prompt->Refused(NoLoginRight);
        return false;
    }
    SetActiveUser(*user);
    Log::WriteToLog("[Secure::CAccessWarden::Login]: вход пользователя '%s' (%d)", user->Login().c_str(), userId);
    return true;
}

}  // namespace Secure
