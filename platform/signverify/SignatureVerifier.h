#pragma once
// Ed25519 detached signatures (libsodium) of downloaded setups: the client's self-update and the
// server's auto-updater check a setup with one verifier and one public key. Keys and signatures
// travel as standard base64 text. Nothing here runs or writes anything.
#include <string>
#include <string_view>

namespace Sign {

// True when signatureB64 is a valid signature of data under publicKeyB64. On false, *why (if
// given) says which: no key, malformed key, malformed signature, or a signature that does not match.
bool VerifyDetached(std::string_view data, const std::string& signatureB64, const std::string& publicKeyB64,
                    std::string* why = nullptr);

// Reads the whole open file from its start through the descriptor (so the bytes checked are the
// bytes of that file, whatever its name points at later) and verifies them. Errors as above,
// plus read errors.
// The whole file behind fd, read from its start whatever its offset; false with the reason.
bool ReadDescriptor(int fd, std::string* bytes, std::string* why);

bool VerifyFileDescriptor(int fd, const std::string& signatureB64, const std::string& publicKeyB64,
                          std::string* why = nullptr);

// The public key compiled into this build (CMake setting TORVEL_UPDATE_PUBLIC_KEY, base64);
// empty when none was set: then no setup is ever accepted unless a setting supplies a key.
std::string BuildPublicKey();

// For release tooling and tests: a fresh key pair and a signature made with its secret key.
struct CKeyPair {
    std::string PublicKey;  // base64
    std::string SecretKey;  // base64
};
CKeyPair MakeKeyPair();
std::string SignDetached(std::string_view data, const std::string& secretKeyB64);

}  // namespace Sign
