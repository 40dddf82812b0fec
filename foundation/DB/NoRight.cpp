/*
 * Recognises the engine's refusal of a right by its error code and supplies the advice to show for
 * it.
 */
#include "foundation/DB/NoRight.h"

#include "platform/ibx/IBError.h"

#include <ibase.h>

#include <algorithm>

namespace DB {

bool IsNoRight(const EIBError& e) {
    const auto& codes = e.ErrorCodes();
    // The whole list is searched, as isc_no_priv need not come first; an empty list gives false.
    return std::find(codes.begin(), codes.end(), isc_no_priv) != codes.end();
}

std::string NoRightText() {
    return "у учётной записи этой программы нет прав на данные базы (база создана прежним выпуском от имени "
           "администратора сервера и ещё не обновлена). Запустите TorvelDbInit с этим же Torvel.ini от имени "
           "администратора сервера (--admin, как при установке): он обновит базу данных и даст права учётной записи "
           "рабочих мест. Затем запустите программу снова.";
}

}  // namespace DB
