/*
 * Reads, writes and deletes users together with their execute rights, which lie in a second table
 * with one row per right. A read collects the rights first and attaches them to the users as their
 * rows arrive. A write stores the user's row and then replaces the rights within the same
 * transaction. Insert and update bind their values through one shared helper, and the password
 * hash enters the SQL only when the user carries a new one. Reads never select the hash.
 */
#include "foundation/accesswarden/UsersList.h"

#include "foundation/DB/DBFrame.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <map>

namespace Secure {

namespace {

// The spaces at both ends let the list be glued between "select" and "from".
const char* const UserColumns = " IDs, Login, FirstName, SecondName, LastName, Access, ReplValid ";

CUser UserFromRow(TIBQuery& q) {
    CUser user(q.FieldByName("IDs").AsInteger(), q.FieldByName("Login").AsString());
    user.SetName(q.FieldByName("FirstName").AsString(), q.FieldByName("SecondName").AsString(),
                 q.FieldByName("LastName").AsString());
    // The column is a signed integer while the access word is unsigned, so the bits are
    // reinterpreted: a stored -1 becomes 0xFFFFFFFF. SetUserParams does the reverse.
    user.SetAccessWord(static_cast<uint32_t>(q.FieldByName("Access").AsInteger()));
    // A null date leaves whatever the CUser constructor set.
    if (!q.FieldByName("ReplValid").IsNull()) user.SetReplValid(q.FieldByName("ReplValid").AsDateTime());
    return user;
}

// Execute rights of one user (id >= 0) or of all (-1).
std::map<int, std::set<int>> ReadRights(TIBTransaction* tr, int userId) {
    std::map<int, std::set<int>> rights;
    TIBQuery q(tr);
    // The condition and its parameter hang on the same test, since a parameter may be set only
    // when the text names it. Id 0 is a real user, so the test is >= 0.
    q.SetSQL(std::string(" select UserId, RightId from UserRights ") + (userId >= 0 ? " where UserId = :UserId " : ""));
    if (userId >= 0) q.ParamByName("UserId").SetAsInteger(userId);
    q.Open();
    // The first row of a user creates the set: rows (5, 302) and (5, 310) give 5 -> {302, 310}. A
    // user without rights gets no entry at all.
    for (; !q.Eof(); q.Next()) rights[q.FieldByName("UserId").AsInteger()].insert(q.FieldByName("RightId").AsInteger());
    q.Close();
    return rights;
}

// Replaces the whole set: old rows go first, then one row per right is inserted, so a right taken
// away disappears too. An empty set leaves just the delete. The caller supplies the write
// transaction and a user who already has the final id.
void WriteRights(TIBTransaction* tr, const CUser& user) {
    {
        TIBSQL del(tr);
        del.SetSQL(" delete from UserRights where UserId = :UserId ");
        del.ParamByName("UserId").SetAsInteger(user.Id());
        del.ExecQuery();
    }
    TIBSQL ins(tr);
    ins.SetSQL(" insert into UserRights( UserId, RightId ) values( :UserId, :RightId ) ");
    for (int id : user.ExecuteRights()) {
        ins.ParamByName("UserId").SetAsInteger(user.Id());
        ins.ParamByName("RightId").SetAsInteger(id);
        ins.ExecQuery();
    }
}

// The names bound here must all occur in the caller's statement. PasswordHash is bound on the same
// condition under which both callers add it to their SQL.
void SetUserParams(TIBSQL& sql, const CUser& user) {
    sql.ParamByName("Login").SetAsString(user.Login());
    sql.ParamByName("FirstName").SetAsString(user.FirstName());
    sql.ParamByName("SecondName").SetAsString(user.SecondName());
    sql.ParamByName("LastName").SetAsString(user.LastName());
    sql.ParamByName("Access").SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(user.Access())));
    sql.ParamByName("ReplValid").SetAsDateTime(user.ReplValid());
    if (!user.NewPasswordHash().empty()) sql.ParamByName("PasswordHash").SetAsString(user.NewPasswordHash());
}

// What the first administrator keeps whatever the caller hands in.
CUser Guarded(const CUser& user) {
    if (user.Id() != 0) return user;
    CUser result = user;
    result.SetAccess(AccessAdmin, true);
    // SetExecuteRights takes a whole set, so the present rights are copied and extended rather
    // than replaced by the single one.
    std::set<int> rights = result.ExecuteRights();
    rights.insert(UsersRightId);
    result.SetExecuteRights(rights);
    return result;
}

}  // namespace

void CUsersList::RefreshFromDB() {
    Clear();
    DB::InRead("Ошибка при чтении списка пользователей", [&](TIBTransaction* tr) {
        // One query fetches the rights for all the users to be read, which avoids a query per user
        // in the loop below.
        const std::map<int, std::set<int>> rights = ReadRights(tr, m_UserId);
        TIBQuery q(tr);
        q.SetSQL(std::string(" select ") + UserColumns + " from Users " + (m_UserId >= 0 ? " where IDs = :IDs " : "") +
                 " order by Login, IDs ");
        if (m_UserId >= 0) q.ParamByName("IDs").SetAsInteger(m_UserId);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            CUser user = UserFromRow(q);
            auto found = rights.find(user.Id());
            if (found != rights.end()) user.SetExecuteRights(found->second);
            AppendItem(user);
        }
        q.Close();
    });
}

void CUsersList::InsertToDB(CUser* user) {
    // Filled inside the transaction and handed to the caller's object after it, so a failed insert
    // leaves that object with its old id.
    int id = -1;
    DB::InWrite("Ошибка при добавлении пользователя", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        // The statement carries the password hash: it stays out of the slow-query log.
        sql.LogExecution = false;
        // The column list and the value list test the hash in the same way, which keeps them
        // equally long. The generator supplies the id and "returning" brings it back without a
        // second query.
        sql.SetSQL(
            std::string(" insert into Users( IDs, Login, FirstName, SecondName, LastName, Access, ReplValid") +
            (user->NewPasswordHash().empty() ? "" : ", PasswordHash") +
            " ) values( GEN_ID( UsersIdGen, 1 ), :Login, :FirstName, :SecondName, :LastName, :Access, :ReplValid" +
            (user->NewPasswordHash().empty() ? "" : ", :PasswordHash") + " ) returning IDs ");
        SetUserParams(sql, *user);
        sql.ExecQuery();
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
        // The rights rows need the new id, but the caller's object must not change yet, so a copy
        // carries it.
        CUser stored = *user;
        stored.SetId(id);
        WriteRights(tr, stored);
    });
    user->SetId(id);
}

void CUsersList::UpdateDB(const CUser& given) {
    // Guarding comes before both writes, so the Access column and the rights rows are built from
    // the same corrected copy.
    const CUser user = Guarded(given);
    DB::InWrite("Ошибка при изменении пользователя", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        // As in InsertToDB, this statement may carry the password hash.
        sql.LogExecution = false;
        sql.SetSQL(std::string(" update Users set Login = :Login, FirstName = :FirstName, SecondName = :SecondName, "
                               " LastName = :LastName, Access = :Access, ReplValid = :ReplValid") +
                   (user.NewPasswordHash().empty() ? "" : ", PasswordHash = :PasswordHash") + " where IDs = :IDs ");
        SetUserParams(sql, user);
        sql.ParamByName("IDs").SetAsInteger(user.Id());
        sql.ExecQuery();
        WriteRights(tr, user);
    });
}

void CUsersList::RemoveFromDB(const CUser& user) {
    // Checked before a transaction is opened. It covers the first administrator (0) as well as a
    // user not yet stored (-1).
    if (user.Id() <= 0) throw System::Exception("Этого пользователя запрещено удалять");
    DB::InWrite("Ошибка при удалении пользователя", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" delete from Users where IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(user.Id());
        sql.ExecQuery();
    });
}

std::optional<CUser> CUsersList::LoadUser(int id) {
    // Expects an id of 0 or above: a negative one drops the filter and reads the whole table.
    CUsersList one(id);
    one.Refresh();
    auto it = one.Find(id);
    if (it == one.End()) return std::nullopt;
    // Returned as a copy, because the list holding the user ends with this call.
    return *it;
}

}  // namespace Secure
