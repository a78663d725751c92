#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "SecretProtector.h"

namespace fs = std::filesystem;
using lmr::platform::TLinuxSecretProtector;

namespace {

class SecretProtectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("lmr-sp-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string KeyPath(const std::string& sub = "a") const { return (FDir / sub / "LmrMachineKey.bin").string(); }
  fs::path FDir;
};

TEST_F(SecretProtectorTest, RoundTripCreatesPrivateKeyFile) {
  TLinuxSecretProtector p(KeyPath());
  std::string blob, err, plain;
  ASSERT_TRUE(p.Protect("qelvinax \xC3\xA9", blob, err)) << err;
  EXPECT_EQ(blob.rfind("LMRSP1:", 0), 0u);
  EXPECT_EQ(blob.find("qelvinax"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_TRUE(p.Unprotect(blob, plain));
  EXPECT_EQ(plain, "qelvinax \xC3\xA9");

  // A second protection of the same text differs (fresh nonce) and reads back the same.
  std::string blob2;
  ASSERT_TRUE(p.Protect("qelvinax \xC3\xA9", blob2, err));
  EXPECT_NE(blob, blob2);
  ASSERT_TRUE(TLinuxSecretProtector(KeyPath()).Unprotect(blob2, plain));
  EXPECT_EQ(plain, "qelvinax \xC3\xA9");
}

TEST_F(SecretProtectorTest, ForeignTamperedOrPlainBlobsAreRefused) {
  TLinuxSecretProtector p(KeyPath("a"));
  std::string blob, err, plain = "unchanged";
  ASSERT_TRUE(p.Protect("secret", blob, err));
  // Another machine's key.
  TLinuxSecretProtector other(KeyPath("b"));
  std::string otherBlob;
  ASSERT_TRUE(other.Protect("x", otherBlob, err));
  EXPECT_FALSE(other.Unprotect(blob, plain));
  std::string tampered = blob;
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';  // inside the nonce
  for (const std::string& b : {tampered, std::string("secret"), std::string("LMRSP1:"), std::string("LMRSP1:@@@@"),
                               std::string("")})
    EXPECT_FALSE(p.Unprotect(b, plain)) << b;
  EXPECT_EQ(plain, "unchanged");
}

TEST_F(SecretProtectorTest, UnprotectWithoutKeyFileCreatesNothing) {
  TLinuxSecretProtector p(KeyPath());
  std::string plain;
  EXPECT_FALSE(p.Unprotect("LMRSP1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", plain));
  EXPECT_FALSE(fs::exists(KeyPath()));
}

}  // namespace
