/*
 * Opens a separate database attachment with the given credentials and hands it over only if the
 * server itself reports that user as an administrator. A failed login and a user without the
 * rights end the same way: a reason in *why, a log line and null.
 */
#include "station/admin/DBAdminLogin.h"

#include "foundation/Log/Log.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

namespace Admin {

std::unique_ptr<TIBDatabase> AttachAsDBAdmin(const std::string& databaseName, const CDBAdminCredentials& credentials,
                                             std::string* why) {
    auto database = std::make_unique<TIBDatabase>();
    database->DatabaseName = databaseName;
    database->Params = {"user_name=" + credentials.User, "password=" + credentials.Password, "lc_ctype=UTF8"};
    try {
        database->Open();
        bool admin = false;
        {
            // The inner block ends the query and its transaction before the attachment is returned
            // or destroyed.
            TIBTransaction transaction(database.get());
            transaction.StartTransaction();
            TIBSQL q(&transaction);
            // Embedded attachments check no password: the user's name still decides.
            q.SetSQL(
                " select iif(current_user = 'SYSDBA' or current_user = trim(mon$owner) "
                " or current_role = 'RDB$ADMIN', 1, 0) as IsAdmin from mon$database ");
            q.ExecQuery();
            admin = !q.Eof() && q.FieldByName("IsAdmin").AsInteger() == 1;
        }
        if (admin) return database;
        if (why) *why = "Пользователь " + credentials.User + " не является администратором базы данных";
    } catch (const EIBError& e) {
        if (why) *why = e.Message();
    }
    // Reached by both kinds of refusal; the password is kept out of the log line.
    Log::WriteToLog("[AttachAsDBAdmin]: обновление БД под пользователем %s отклонено: %s", credentials.User.c_str(),
                    why ? why->c_str() : "");
    return nullptr;
}

}  // namespace Admin
