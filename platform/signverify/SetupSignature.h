#pragma once
// Signatures that bind a setup to what it claims to be. The signed text is a manifest: the
// kind of setup (client or server), its build number, its version text (the client's
// Distrib.VersionText, the server's setup file name) and the size and SHA-256 of its bytes.
// A setup relabelled with another build or version, or meant for the other side, fails the
// check as surely as altered bytes do, so a signed old setup cannot pass for a new one.
#include <string>
#include <string_view>

namespace Sign {

enum class TSetupKind { Client, Server };

// The manifest text that is signed; empty when the version text holds a control character
// (it could not be told apart from another manifest's lines).
std::string SetupManifest(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes);

// For release tooling and tests: the base64 signature of the setup's manifest. Raises
// std::invalid_argument for a version text the manifest cannot hold.
std::string SignSetup(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes,
                      const std::string& secretKeyB64);

// True when signatureB64 signs the manifest of these bytes with this build and version text
// under publicKeyB64; on false *why says why (as Sign::VerifyDetached, or a malformed version).
bool VerifySetup(TSetupKind kind, int build, const std::string& versionText, std::string_view bytes,
                 const std::string& signatureB64, const std::string& publicKeyB64, std::string* why = nullptr);
// The same for the bytes of an open file, read through its descriptor from its start.
bool VerifySetupFile(TSetupKind kind, int build, const std::string& versionText, int fd,
                     const std::string& signatureB64, const std::string& publicKeyB64, std::string* why = nullptr);

}  // namespace Sign
