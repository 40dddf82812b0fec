// Setup signatures: only the exact bytes under the configured key pass.
#include "platform/signverify/SignatureVerifier.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

using namespace std::string_literals;

namespace {

TEST(Signature, OnlyTheSignedBytesUnderTheRightKeyPass) {
    const Sign::CKeyPair pair = Sign::MakeKeyPair();
    const Sign::CKeyPair other = Sign::MakeKeyPair();
    const std::string setup = "MZ setup bytes\x00\x01"s;
    const std::string sig = Sign::SignDetached(setup, pair.SecretKey);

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
        std::string why;
        EXPECT_EQ(Sign::VerifyDetached(r.data, r.sig, r.key, &why), r.ok) << r.name;
        EXPECT_EQ(why, r.why) << r.name;
    }
}

TEST(Signature, FileIsCheckedThroughItsDescriptor) {
    const Sign::CKeyPair pair = Sign::MakeKeyPair();
    ::Test::CTempFolder folder("torvel-sign");
    const std::string path = folder.File("setup.bin");
    std::string content(200000, 'a');
    { std::ofstream(path, std::ios::binary) << content; }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Sign::VerifyFileDescriptor(fd, Sign::SignDetached(content, pair.SecretKey), pair.PublicKey));
    EXPECT_FALSE(Sign::VerifyFileDescriptor(fd, Sign::SignDetached("b", pair.SecretKey), pair.PublicKey));
    ::close(fd);
}

}  // namespace
