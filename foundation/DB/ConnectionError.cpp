#include "foundation/DB/ConnectionError.h"

namespace DB {

std::string ConnectionErrorText(const std::string& database, const std::string& error) {
    // "descript\rext": the extra text is the engine's message alone.
    const auto cr = error.find('\r');
    std::string engine = cr == std::string::npos || cr + 1 == error.size() ? error.substr(0, cr) : error.substr(cr + 1);
    while (!engine.empty() && (engine.back() == '\n' || engine.back() == '\r' || engine.back() == ' ')) engine.pop_back();
    return "Не удалось подключиться к базе данных " + database + ".\n\n" + engine +
           "\n\nПроверьте в настройках соединения сервер, путь к базе данных, имя пользователя и пароль; "
           "сервер должен быть запущен и доступен по сети.";
}

}  // namespace DB
