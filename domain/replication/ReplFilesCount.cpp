/*
 * Deletes one server's ReplLastFiles rows inside DB::InWrite, so its count starts afresh; the
 * address is bound as a parameter after ToAnsiString is called with 256.
 */
#include "domain/replication/ReplicationParams.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBSQL.h"

namespace Replication {

void ClearServerFilesCount(const std::string& server) {
    DB::InWrite("Ошибка при очистки счётчика полученных файлов с сервера репликации", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" delete from ReplLastFiles      where ServerAddress = :Server ");
        sql.ParamByName("Server").SetAsString(Helper::ToAnsiString(server, 256));
        sql.ExecQuery();
    });
}

}  // namespace Replication
