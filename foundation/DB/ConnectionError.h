#pragma once
// The text a person reads when the programs cannot open the database: what failed and what to
// do about it in the program's own words, then the database engine's words after a part break
// (Except::DetailsMark: the error box puts them under its details, Except::LogText on one line
// after the program's).
#include "foundation/Except/HandledError.h"

#include <exception>
#include <string>

class EIBError;

namespace DB {

// The pool's failure to open a connection, raised with its error record's message ("Ошибка
// при создании соединения: <engine>\r<engine>") and the kind of the engine's error, and what
// that error said of its cause, which no words are read for.
class EConnectError : public Except::EHandledError {
public:
    EConnectError(const std::string& message, const EIBError& engine);
    bool MissingFile() const { return m_MissingFile; }
    const std::string& EngineText() const { return m_EngineText; }

private:
    bool m_MissingFile;
    std::string m_EngineText;
};

// `database`: the connection string tried; `error`: what opening it raised (the pool's error,
// its refused login, or the engine's own error).
std::string ConnectionErrorText(const std::string& database, const std::exception& error);

// Opens a connection of the process's pool (set up by the caller) as a test and lets it go; a
// failure raises Except::EHandledError with ConnectionErrorText, of the error's kind.
void TestConnection(const std::string& database);

// What a seat whose login the server refuses (another seat set a new password of the seats'
// account `user`) can do about it: the files it reads the password from and the settings page.
std::string LoginRefusedText(const std::string& user);

}  // namespace DB
