/*
 * Wraps libsodium's password hashing for storing and checking passwords. Hashing and verification
 * both pass through EnsureSodium first, because the library must be initialised before use.
 */
#include "foundation/accesswarden/PasswordHash.h"

#include "platform/system/Exception.h"

#include <sodium.h>

#include <cstring>

namespace Secure {

namespace {

void EnsureSodium() {
    // Runs once, even with several threads; a failed result is kept, so every later call throws
    // too.
    static const int state = sodium_init();
    if (state < 0) throw System::Exception("libsodium cannot be initialised");
}

}  // namespace

std::string HashPassword(const std::string& password) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES] = {};
    // A fresh random salt goes into each result, so hashing one password twice gives different
    // texts; compare with VerifyPassword, never with ==.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw System::Exception("Не удалось вычислить хеш пароля");
    return std::string(out);
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    if (!IsPasswordHash(hash)) return false;
    EnsureSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool IsPasswordHash(const std::string& hash) {
    return hash.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) == 0 && hash.size() < crypto_pwhash_STRBYTES;
}

void WipeText(std::string& text) {
    // Must precede clear(), which sets the size to 0 and need not erase the bytes.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace Secure
