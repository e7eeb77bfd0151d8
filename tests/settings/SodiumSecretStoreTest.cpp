// The secret store: sealed round trips, the marking, wrong keys, damaged texts and the key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::platform {
namespace {

namespace fs = std::filesystem;
using test::TemporaryDirectory;

class SecretStoreTest : public ::testing::Test {
protected:
    std::string KeyDirectory() const { return home.File("config/tessmirel"); }
    std::string KeyFilePath() const { return KeyDirectory() + "/secret.key"; }

    TemporaryDirectory home;
    SodiumSecretStore store{KeyDirectory()};
};

bool IsPrintableAsciiWithoutSpaces(const std::string& text) {
    for (char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

TEST_F(SecretStoreTest, SealedTextsOpenToWhatWasSealed) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
    for (const std::string& plain :
         {std::string(""), std::string("secret"), std::string(255, 'p'), everyByte}) {
        std::optional<std::string> sealed = store.Protect(plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->rfind("tsm1:", 0), 0u);
        EXPECT_TRUE(IsPrintableAsciiWithoutSpaces(*sealed)) << *sealed;
        EXPECT_TRUE(store.IsProtected(*sealed));
        EXPECT_EQ(store.Unprotect(*sealed), plain);
    }
}

TEST_F(SecretStoreTest, EachSealingUsesAFreshNonce) {
    std::optional<std::string> first = store.Protect("same");
    std::optional<std::string> second = store.Protect("same");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(SecretStoreTest, MarkingIsExactAndCaseSensitive) {
    EXPECT_TRUE(store.IsProtected("tsm1:"));
    EXPECT_TRUE(store.IsProtected("tsm1:anything"));
    for (const char* plain : {"", "tsm1", "TSM1:abc", " tsm1:abc", "secret", "tsm2:abc"})
        EXPECT_FALSE(store.IsProtected(plain)) << plain;
}

TEST_F(SecretStoreTest, KeyFileIsCreatedOnFirstUseAndPrivate) {
    EXPECT_FALSE(fs::exists(KeyFilePath()));
    // Opening needs no key of its own and makes none.
    EXPECT_FALSE(store.Unprotect("tsm1:AAAA"));
    EXPECT_FALSE(fs::exists(KeyFilePath()));

    ASSERT_TRUE(store.Protect("x"));
    struct stat status {};
    ASSERT_EQ(stat(KeyFilePath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 32);
    ASSERT_EQ(stat(KeyDirectory().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Nothing but the key is left in its directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyDirectory()), fs::directory_iterator()), 1);
}

TEST_F(SecretStoreTest, AnotherKeyDoesNotOpenIt) {
    std::optional<std::string> sealed = store.Protect("secret");
    ASSERT_TRUE(sealed);
    TemporaryDirectory otherHome;
    SodiumSecretStore other(otherHome.File("keys"));
    ASSERT_TRUE(other.Protect("make its key"));
    EXPECT_FALSE(other.Unprotect(*sealed));
    // A key replaced under the same directory does not open it either.
    fs::remove(KeyFilePath());
    ASSERT_TRUE(store.Protect("new key"));
    EXPECT_FALSE(store.Unprotect(*sealed));
}

TEST_F(SecretStoreTest, DamagedTextsDoNotOpen) {
    std::optional<std::string> sealed = store.Protect("secret");
    ASSERT_TRUE(sealed);
    const std::string& s = *sealed;
    std::string flipped = s;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    for (const std::string& damaged :
         {flipped, s.substr(0, s.size() - 4), s + "AAAA", s.substr(0, 20), std::string("tsm1:"),
          s.substr(0, 12) + " " + s.substr(12), s.substr(0, 12) + "*" + s.substr(13), s.substr(5),
          std::string("tsm1:") + std::string(80, 'A')}) {
        EXPECT_FALSE(store.Unprotect(damaged)) << damaged;
    }
}

TEST_F(SecretStoreTest, KeyFileReadableByOthersIsRefused) {
    std::optional<std::string> sealed = store.Protect("secret");
    ASSERT_TRUE(sealed);
    ::testing::internal::CaptureStderr();
    fs::permissions(KeyFilePath(), fs::perms::group_read, fs::perm_options::add);
    EXPECT_FALSE(store.Unprotect(*sealed));
    EXPECT_FALSE(store.Protect("again"));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(KeyFilePath()), std::string::npos);
    fs::permissions(KeyFilePath(), fs::perms::group_read, fs::perm_options::remove);
    EXPECT_EQ(store.Unprotect(*sealed), "secret");
}

TEST_F(SecretStoreTest, KeyFileBehindASymbolicLinkOrOfTheWrongSizeIsRefused) {
    std::optional<std::string> sealed = store.Protect("secret");
    ASSERT_TRUE(sealed);
    fs::rename(KeyFilePath(), home.File("moved.key"));
    fs::create_symlink(home.File("moved.key"), KeyFilePath());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.Unprotect(*sealed));
    // A refused key file is never replaced by a new key.
    EXPECT_FALSE(store.Protect("again"));
    EXPECT_TRUE(fs::is_symlink(KeyFilePath()));

    fs::remove(KeyFilePath());
    test::WriteFile(KeyFilePath(), "short");
    fs::permissions(KeyFilePath(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(store.Unprotect(*sealed));
    EXPECT_FALSE(store.Protect("again"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadFile(KeyFilePath()), "short");
}

TEST(SecretStore, NoKeyDirectoryProtectsNothing) {
    SodiumSecretStore store("");
    EXPECT_FALSE(store.Protect("secret"));
    EXPECT_FALSE(store.Unprotect("tsm1:AAAA"));
}

}  // namespace
}  // namespace tessmirel::platform
