#pragma once
// The text a person reads when the programs cannot open the database: the program's own words
// around the database engine's message, which the pool's error carries twice (description and
// extra text of its error record) and which appears here once.
#include <string>

namespace DB {

// `database`: the connection string tried; `error`: the message of the error raised.
std::string ConnectionErrorText(const std::string& database, const std::string& error);

// What a seat whose login the server refuses (another seat set a new password of the seats'
// account `user`) can do about it: the files it reads the password from and the settings page.
std::string LoginRefusedText(const std::string& user);

}  // namespace DB
