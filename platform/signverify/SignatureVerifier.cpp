/*
 * Signs data and checks detached signatures with libsodium, taking and returning keys and
 * signatures as base64 text. Each operation first makes sure the library has started, then decodes
 * its inputs to their exact binary lengths before any cryptographic call. Verification reports
 * failure through its result and *why, while key making and signing throw.
 */
#include "platform/signverify/SignatureVerifier.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Sign {

namespace {

bool Ready() {
    // The static runs sodium_init once, even with several threads calling; a result of 1 means it
    // was already initialised and counts as success.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& out, size_t expected) {
    // Decoded data is shorter than its base64 text, so the text's length is room enough. A 64-byte
    // signature arrives as 88 characters.
    out.assign(text.size(), 0);
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(len);
    // The exact length matters because libsodium reads fixed sizes from these buffers without
    // knowing how long they are.
    return len == expected;
}

std::string ToBase64(const unsigned char* data, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the terminator: 32 bytes need 45, and the cut leaves 44
    // characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

void SetWhy(std::string* why, const char* text) {
    if (why) *why = text;
}

}  // namespace

bool VerifyDetached(std::string_view data, const std::string& signatureB64, const std::string& publicKeyB64,
                    std::string* why) {
    if (!Ready()) return SetWhy(why, "the signature library could not start"), false;
    if (publicKeyB64.empty()) return SetWhy(why, "no public key is set"), false;
    std::vector<unsigned char> key, sig;
    if (!FromBase64(publicKeyB64, key, crypto_sign_PUBLICKEYBYTES)) return SetWhy(why, "the public key is malformed"), false;
    if (!FromBase64(signatureB64, sig, crypto_sign_BYTES)) return SetWhy(why, "the signature is malformed"), false;
    if (crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                    key.data()) != 0)
        return SetWhy(why, "the signature does not match"), false;
    return true;
}

// Appends to *bytes, so the caller passes an empty string. pread takes its own offset: reading
// starts at 0 whatever the descriptor's position and leaves that position unchanged.
bool ReadDescriptor(int fd, std::string* bytes, std::string* why) {
    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (why) *why = std::string("the file could not be read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        bytes->append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

bool VerifyFileDescriptor(int fd, const std::string& signatureB64, const std::string& publicKeyB64, std::string* why) {
    std::string bytes;
    if (!ReadDescriptor(fd, &bytes, why)) return false;
    return VerifyDetached(bytes, signatureB64, publicKeyB64, why);
}

std::string BuildPublicKey() {
    return TORVEL_UPDATE_PUBLIC_KEY;
}

CKeyPair MakeKeyPair() {
    if (!Ready()) throw std::runtime_error("the signature library could not start");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    CKeyPair pair{ToBase64(pk, sizeof pk), ToBase64(sk, sizeof sk)};
    // sodium_memzero is not optimised away, as a plain memset of a dying buffer could be.
    sodium_memzero(sk, sizeof sk);
    return pair;
}

std::string SignDetached(std::string_view data, const std::string& secretKeyB64) {
    if (!Ready()) throw std::runtime_error("the signature library could not start");
    std::vector<unsigned char> sk;
    if (!FromBase64(secretKeyB64, sk, crypto_sign_SECRETKEYBYTES)) throw std::invalid_argument("malformed secret key");
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    return ToBase64(sig, sizeof sig);
}

}  // namespace Sign
