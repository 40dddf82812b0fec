#pragma once
// Salted password hashes (argon2id through libsodium, in its self-describing text form).
#include <string>

namespace Secure {

// Raises System::Exception when libsodium cannot be used or runs out of memory.
std::string HashPassword(const std::string& password);
// False for an empty or malformed hash: a user without a hash cannot log in.
bool VerifyPassword(const std::string& hash, const std::string& password);
// Whether the text is an argon2id hash of the form HashPassword writes.
bool IsPasswordHash(const std::string& hash);
// Overwrites the text's bytes before it goes (typed passwords).
void WipeText(std::string& text);

}  // namespace Secure
