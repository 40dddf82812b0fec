/*
 * Builds a text manifest for a setup and signs or checks that text instead of the raw bytes.
 * Signing and verifying both go through SetupManifest, so equal inputs give identical text. Any
 * change to its wording, field order or line breaks makes existing signatures fail.
 */
#include "platform/signverify/SetupSignature.h"

#include "platform/signverify/SignatureVerifier.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Sign {

std::string SetupManifest(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes) {
    // A version such as "1.0\nSize=5" would otherwise add a line of its own to the manifest.
    for (unsigned char c : versionText)
        if (c < 0x20 || c == 0x7f) return {};
    if (sodium_init() < 0) return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Two hex digits for each of the 32 digest bytes and a terminator, 65 characters in all.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("Torvel setup manifest 1\n") + "Kind=" + (kind == TSetupKind::Client ? "client" : "server") +
           "\nBuild=" + std::to_string(build) + "\nVersion=" + versionText + "\nSize=" + std::to_string(bytes.size()) +
           "\nSHA256=" + hex + "\n";
}

std::string SignSetup(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes,
                      const std::string& secretKeyB64) {
    const std::string manifest = SetupManifest(kind, build, versionText, bytes);
    if (manifest.empty()) throw std::invalid_argument("the version text cannot be signed");
    return SignDetached(manifest, secretKeyB64);
}

bool VerifySetup(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes,
                 const std::string& signatureB64, const std::string& publicKeyB64, std::string* why) {
    const std::string manifest = SetupManifest(kind, build, versionText, bytes);
    // An empty manifest is refused here and never reaches the signature check.
    if (manifest.empty()) {
        if (why) *why = "the version text is malformed";
        return false;
    }
    return VerifyDetached(manifest, signatureB64, publicKeyB64, why);
}

bool VerifySetupFile(TSetupKind kind, int build, const std::string& versionText, int fd,
                     const std::string& signatureB64, const std::string& publicKeyB64, std::string* why) {
    std::string bytes;
    // The bytes are read once and those same bytes are hashed, so the path is not opened again.
    if (!ReadDescriptor(fd, &bytes, why)) return false;
    return VerifySetup(kind, build, versionText, bytes, signatureB64, publicKeyB64, why);
}

}  // namespace Sign
