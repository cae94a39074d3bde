// The desktop store against a real Secret Service (a private bus and gnome-keyring).
#include <gtest/gtest.h>

#include <memory>

#include "platform/secrets.h"
#include "tests/platform/secrets_service.h"

namespace quorin {
namespace {

// One private service serves the whole suite, since libsecret connects once per process and a
// second bus would not be used. What a test stores therefore stays in the keyring for the tests
// after it.
class DesktopSecretStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new test::TPrivateSecretService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(service_->Started()) << "no private Secret Service could be started"; }
  static test::TPrivateSecretService* service_;
};
test::TPrivateSecretService* DesktopSecretStoreTest::service_ = nullptr;

TEST_F(DesktopSecretStoreTest, StoresLooksUpReplacesAndForgets) {
  EXPECT_TRUE(SecretServiceReachable());
  TDesktopSecretStore store;
  EXPECT_TRUE(store.Lasting());
  struct Step {
    const char* what;
    const char* account;
    const char* field;
    const char* stored;  // nullptr: removed
  };
  // The steps build on each other in one keyring: the fourth overwrites the first, and the last
  // removes the second. The values include a line break and an empty text, which must come back
  // unchanged.
  for (const Step& s : {Step{"a password", "Quote", "Password", "pa ss\r\n&%"},
                        Step{"another field of the account", "Quote", "SessionToken", "tok"},
                        Step{"another account", "Datek", "Password", "d"},
                        Step{"replaced", "Quote", "Password", "new"},
                        Step{"an empty secret", "Datek", "SessionToken", ""},
                        Step{"removed", "Quote", "SessionToken", nullptr}}) {
    SCOPED_TRACE(s.what);
    if (s.stored) {
      ASSERT_TRUE(store.Store(s.account, s.field, s.stored)) << store.LastError();
    } else {
      store.Remove(s.account, s.field);
    }
    std::optional<std::string> found = store.Lookup(s.account, s.field);
    // An empty secret must be found as an empty text; no value at all means the entry isn't there.
    EXPECT_EQ(found.has_value(), s.stored != nullptr);
    if (s.stored) {
      EXPECT_EQ(*found, s.stored);
    }
  }
  EXPECT_EQ(store.Lookup("Quote", "Password").value_or("?"), "new");  // the others untouched
  EXPECT_EQ(store.Lookup("Datek", "Password").value_or("?"), "d");
  store.Remove("Nobody", "Password");  // nothing kept: no error
  EXPECT_EQ(store.LastError(), "");
}

TEST_F(DesktopSecretStoreTest, ASecretLastsAcrossARestartAndIsInNoPlainFile) {
  {
    TDesktopSecretStore store;
    ASSERT_TRUE(store.Store("Quote", "Password", "lasting-secret-7")) << store.LastError();
  }
  // A restart drops the connection and the daemon's memory, so the lookup has to be answered from
  // the keyring's files.
  ASSERT_TRUE(service_->RestartKeyring());
  TDesktopSecretStore store;
  EXPECT_EQ(store.Lookup("Quote", "Password").value_or("?"), "lasting-secret-7") << store.LastError();
  // The keyring keeps it encrypted: no file under its folder holds the text.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(service_->KeyringFolder())) {
    // The folder also holds the run directory, where entries such as sockets can't be opened with
    // fopen.
    if (!entry.is_regular_file()) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buffer[4096];
    // The chunks are joined before the search, so a secret that crosses a 4096-byte boundary is
    // still found.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(bytes.find("lasting-secret-7"), std::string::npos) << entry.path();
  }
  store.Remove("Quote", "Password");
}

}  // namespace
}  // namespace quorin
