#include "platform/ibx/IBSecurityService.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/IbxInternal.h"

namespace Ibx {

namespace {

const char* const kSecurityAlias = "security.db";

// The name as a quoted identifier of upper-case letters: the same user as the unquoted name
// a login gives, and no clash with reserved words.
std::string QuotedUser(const std::string& userName) {
    if (!IsValidUserName(userName)) throw EIBClientError("Invalid user name: " + userName);
    return "\"" + Upper(userName) + "\"";
}

std::string PasswordLiteral(const std::string& password) {
    if (password.empty()) throw EIBClientError("The password is empty");
    std::string lit = "'";
    for (char c : password) {
        if (c == '\0' || c == '\r' || c == '\n')
            throw EIBClientError("The password holds a character that is not allowed");
        lit += c;
        if (c == '\'') lit += '\'';
    }
    return lit + "'";
}

// User statements run in their own transaction, never through the statement class, so
// neither the text nor the password reaches any log.
void RunUserStatement(TIBDatabase& adminDb, const std::string& sql) {
    if (!adminDb.Connected()) throw EIBClientError("Database is not connected");
    TIBTransaction tr(&adminDb);
    tr.Params = {"write", "read_committed", "rec_version", "wait"};
    tr.StartTransaction();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

}  // namespace

bool IsValidUserName(const std::string& name) {
    if (name.empty() || name.size() > 31) return false;
    const char first = name[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    return true;
}

void CreateOrAlterUser(TIBDatabase& adminDb, const std::string& userName, const std::string& password) {
    RunUserStatement(adminDb,
                     "CREATE OR ALTER USER " + QuotedUser(userName) + " PASSWORD " + PasswordLiteral(password));
}

void AlterUserPassword(TIBDatabase& adminDb, const std::string& userName, const std::string& password) {
    RunUserStatement(adminDb, "ALTER USER " + QuotedUser(userName) + " PASSWORD " + PasswordLiteral(password));
}

void DropUser(TIBDatabase& adminDb, const std::string& userName) {
    RunUserStatement(adminDb, "DROP USER " + QuotedUser(userName));
}

}  // namespace Ibx

TIBSecurityService::TIBSecurityService() = default;
TIBSecurityService::~TIBSecurityService() = default;

void TIBSecurityService::Attach() {
    if (Active()) return;
    auto db = std::make_unique<TIBDatabase>();
    const std::string target = DatabaseName.empty() ? std::string(Ibx::kSecurityAlias) : DatabaseName;
    db->DatabaseName = ServerName.empty() ? target : ServerName + ":" + target;
    db->Params = Params;
    db->Open();
    m_db = std::move(db);
}

void TIBSecurityService::Detach() {
    if (m_db) m_db->Close();
    m_db.reset();
}

bool TIBSecurityService::Active() const {
    return m_db && m_db->Connected();
}

void TIBSecurityService::AddUser() {
    if (!Active()) throw EIBClientError("Security service is not active");
    Ibx::CreateOrAlterUser(*m_db, UserName, Password);
}

void TIBSecurityService::ModifyUser() {
    if (!Active()) throw EIBClientError("Security service is not active");
    Ibx::AlterUserPassword(*m_db, UserName, Password);
}

void TIBSecurityService::DeleteUser() {
    if (!Active()) throw EIBClientError("Security service is not active");
    Ibx::DropUser(*m_db, UserName);
}
