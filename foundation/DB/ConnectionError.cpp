/*
 * Turns a failure to open the database into text for the operator: a lead chosen by the kind of
 * failure, then the engine's own words as details. The pool wraps an engine error in
 * EConnectError, which carries the facts that choice needs. TestConnection borrows a pool
 * connection and, on failure, raises a new error with this text and the same kind.
 */
#include "foundation/DB/ConnectionError.h"

#include "foundation/DB/ConnectionPool.h"
#include "platform/ibx/IBError.h"

namespace DB {

namespace {

// Strips line ends and blanks from the tail but just line ends from the front, so leading blanks
// survive.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    size_t first = 0;
    while (first < text.size() && (text[first] == '\n' || text[first] == '\r')) ++first;
    return text.substr(first);
}

// The engine's words of an error record's message "descript\rext": the extra text alone.
std::string EngineWords(const std::string& message) {
    // "A\rB" gives "B"; "A" and "A\r" both give "A", as there is no extra text to prefer.
    const auto cr = message.find('\r');
    return Trimmed(cr == std::string::npos || cr + 1 == message.size() ? message.substr(0, cr)
                                                                        : message.substr(cr + 1));
}

}  // namespace

// Copies what it needs out of the engine's error, so this object stays usable after that one is
// gone.
EConnectError::EConnectError(const std::string& message, const EIBError& engine)
    : Except::EHandledError(message, Except::HandledKind(engine), engine.IBErrorCode()),
      m_MissingFile(engine.IsMissingFile()),
      m_EngineText(engine.Message()) {}

std::string ConnectionErrorText(const std::string& database, const std::exception& error) {
    const std::string message = error.what() ? error.what() : "";
    const Except::EHandledKind kind = Except::HandledKind(error);
    const auto* failed = dynamic_cast<const EConnectError*>(&error);
    const auto* engine = dynamic_cast<const EIBError*>(&error);
    const std::string failedOn = "Не удалось подключиться к базе данных " + database;
    // An EConnectError message holds the engine's text twice, with a prefix, so the stored copy is
    // used; other errors are split at the carriage return.
    std::string lead, words = failed ? Trimmed(failed->EngineText()) : EngineWords(message);
    // A refusal of the system's own (the file is claimed by another program or lock folder)
    // says what failed and what to do already.
    if (kind == Except::EHandledKind::None && dynamic_cast<const EIBClientError*>(&error)) return message;
    // Without an EIBError the message is already the program's own advice, so its first part
    // becomes the lead unchanged.
    if (kind == Except::EHandledKind::LoginRefused && !engine) {
        // The pool's refusal leads with what a seat does about it, the engine's words after.
        const auto cr = message.find('\r');
        lead = message.substr(0, cr);
        words = cr == std::string::npos ? std::string() : Trimmed(message.substr(cr + 1));
    } else if (kind == Except::EHandledKind::LoginRefused) {
        lead = failedOn +
               ": сервер не принимает имя пользователя и пароль. Проверьте Login и Password в разделе [DB] файла "
               "настроек (для администратора сервера — его имя и пароль) и запустите программу снова.";
    } else if (kind == Except::EHandledKind::LinkLost) {
        lead = failedOn +
               ": сервер базы данных не отвечает. Запустите сервер Firebird (systemctl start firebird3.0) и "
               "проверьте имя сервера и порт (Server в разделе [DB] файла настроек), затем запустите программу "
               "снова.";
    } else if ((failed && failed->MissingFile()) || (engine && engine->IsMissingFile())) {
        lead = failedOn +
               ": такой базы данных нет (нет её файла или папки). Проверьте путь к ней (Alias в разделе [DB] файла "
               "настроек); новую базу данных создаёт TorvelDbInit.";
    } else {
        lead = failedOn +
               ". Проверьте в настройках соединения сервер, путь к базе данных, имя пользователя и пароль; сервер "
               "должен быть запущен и доступен по сети.";
    }
    // Without engine words the mark is left out, so no empty details part follows the lead.
    return words.empty() ? lead : lead + Except::DetailsMark + words;
}

void TestConnection(const std::string& database) {
    try {
        // The loan ends with this block and goes back to the pool, where the connection stays open
        // for later use.
        CConnectionPtr test = CConnectionPool::Instance().Connection();
    } catch (const std::exception& e) {
        throw Except::EHandledError(ConnectionErrorText(database, e), Except::HandledKind(e));
    }
}

}  // namespace DB
