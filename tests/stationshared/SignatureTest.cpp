// Setup signatures: only the exact bytes under the configured key pass.
#include "platform/signverify/SetupSignature.h"
#include "platform/signverify/SignatureVerifier.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

using namespace std::string_literals;

namespace {

TEST(Signature, OnlyTheSignedBytesUnderTheRightKeyPass) {
    const Sign::CKeyPair pair = Sign::MakeKeyPair();
    const Sign::CKeyPair other = Sign::MakeKeyPair();
    // The s suffix keeps the zero byte: the string has 16 bytes, where a plain C string would end
    // after the first 14.
    const std::string setup = "MZ setup bytes\x00\x01"s;
    const std::string sig = Sign::SignDetached(setup, pair.SecretKey);

    // Each row after the first changes one input of the good case. The reason text is compared as
    // well, so a malformed key or signature must be told apart from a well-formed one that does
    // not match.
    struct Row {
        const char* name;
        std::string data, sig, key;
        bool ok;
        const char* why;
    } rows[] = {
        {"good", setup, sig, pair.PublicKey, true, ""},
        {"altered", setup + "x", sig, pair.PublicKey, false, "the signature does not match"},
        {"other key", setup, sig, other.PublicKey, false, "the signature does not match"},
        {"no key", setup, sig, "", false, "no public key is set"},
        {"bad key", setup, sig, "abc", false, "the public key is malformed"},
        {"bad signature", setup, "!!", pair.PublicKey, false, "the signature is malformed"},
    };
    for (const Row& r : rows) {
        // Fresh for each row, so a reason from the row before can't show up in a row that expects
        // none.
        std::string why;
        EXPECT_EQ(Sign::VerifyDetached(r.data, r.sig, r.key, &why), r.ok) << r.name;
        EXPECT_EQ(why, r.why) << r.name;
    }
}

TEST(Signature, FileIsCheckedThroughItsDescriptor) {
    const Sign::CKeyPair pair = Sign::MakeKeyPair();
    ::Test::CTempFolder folder("torvel-sign");
    const std::string path = folder.File("setup.bin");
    // The signature is made over this string in memory, while the check reads the same 200000
    // bytes from the file.
    std::string content(200000, 'a');
    { std::ofstream(path, std::ios::binary) << content; }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Sign::VerifyFileDescriptor(fd, Sign::SignDetached(content, pair.SecretKey), pair.PublicKey));
    // A well-formed signature by the right key, but over other content, so the refusal comes from
    // the file's bytes and not from the key or the format.
    EXPECT_FALSE(Sign::VerifyFileDescriptor(fd, Sign::SignDetached("b", pair.SecretKey), pair.PublicKey));
    ::close(fd);
}

// A setup's signature holds for its kind, build, version text and bytes together: any one of
// them changed after signing fails the check.
TEST(Signature, SetupSignatureBindsKindBuildVersionAndBytes) {
    using Sign::TSetupKind;
    const Sign::CKeyPair pair = Sign::MakeKeyPair();
    const std::string setup = "MZ setup bytes\x00\x01"s;
    // The one signature used by the whole test. The rows below keep it and change what is claimed
    // about the setup, so build 107 or 109 must fail against the signed 108.
    const std::string sig = Sign::SignSetup(TSetupKind::Client, 108, "1.5.6", setup, pair.SecretKey);
    // The last row is refused for its version text, not for a mismatch: a line break there could
    // pass for a further field, as "Build=1" shows.
    struct Row {
        const char* name;
        TSetupKind kind;
        int build;
        std::string version, data;
        bool ok;
        const char* why;
    } rows[] = {
        {"as signed", TSetupKind::Client, 108, "1.5.6", setup, true, ""},
        {"older build claimed", TSetupKind::Client, 107, "1.5.6", setup, false, "the signature does not match"},
        {"newer build claimed", TSetupKind::Client, 109, "1.5.6", setup, false, "the signature does not match"},
        {"version text changed", TSetupKind::Client, 108, "1.5.7", setup, false, "the signature does not match"},
        {"server side", TSetupKind::Server, 108, "1.5.6", setup, false, "the signature does not match"},
        {"bytes changed", TSetupKind::Client, 108, "1.5.6", setup + "x", false, "the signature does not match"},
        {"line break in the version", TSetupKind::Client, 108, "1.5.6\nBuild=1", setup, false,
         "the version text is malformed"},
    };
    for (const Row& r : rows) {
        // Empty before each check, as a passing row expects an empty reason.
        std::string why;
        EXPECT_EQ(Sign::VerifySetup(r.kind, r.build, r.version, r.data, sig, pair.PublicKey, &why), r.ok) << r.name;
        EXPECT_EQ(why, r.why) << r.name;
    }
    // SignSetup covers the kind, build and version too, so its signature can't stand in for one
    // made by SignDetached over the same bytes.
    EXPECT_FALSE(Sign::VerifyDetached(setup, sig, pair.PublicKey)) << "the bytes alone are not what was signed";
    // Signing throws on a carriage return in the version, where verifying returns false and gives
    // a reason.
    EXPECT_THROW(Sign::SignSetup(TSetupKind::Client, 1, "a\rb", setup, pair.SecretKey), std::invalid_argument);

    ::Test::CTempFolder folder("torvel-sign");
    const std::string path = folder.File("setup.bin");
    { std::ofstream(path, std::ios::binary) << setup; }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file form takes the same claims, with a descriptor in place of the bytes; the reason
    // argument can be left out.
    EXPECT_TRUE(Sign::VerifySetupFile(TSetupKind::Client, 108, "1.5.6", fd, sig, pair.PublicKey));
    // Same file and signature, with build 100 claimed instead of 108.
    EXPECT_FALSE(Sign::VerifySetupFile(TSetupKind::Client, 100, "1.5.6", fd, sig, pair.PublicKey));
    ::close(fd);
}

}  // namespace
