#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeSecretProtector.h"
#include "LmrServerJSONConfig.h"
#include "SecretProtector.h"

namespace fs = std::filesystem;
using lmr::TLmrServerJSONConfig;

namespace {

class ServerConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("lmr-sc-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Write(const std::string& bytes, const std::string& name = "ServerConfig.json") {
    std::string p = (FDir / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path FDir;
  lmr::platform::testing::TFakeSecretProtector FProt;
};

void ExpectDefaults(const TLmrServerJSONConfig& c) {
  EXPECT_EQ(c.FConfigDBName, "LmrConfigDatabase");
  EXPECT_EQ(c.FLogDBName, "LmrLogDatabase");
  EXPECT_EQ(c.FDBUString, "postgres");
  EXPECT_EQ(c.FDBPString, "qelvinax");
  EXPECT_FALSE(c.FDebugEnabled);
  EXPECT_EQ(c.FInitialAdminPassword, "tervanpik");
  EXPECT_EQ(c.FInitialSuperPassword, "bramwelty");
  EXPECT_EQ(c.FSSLCertFilePath, "");
  EXPECT_EQ(c.FLmrRootFolder, "");
}

TEST_F(ServerConfigTest, MissingFileKeepsValuesAndRemembersNothing) {
  TLmrServerJSONConfig c(FProt);
  std::string err;
  std::string p = (FDir / "ServerConfig.json").string();
  c.LoadFromFile(p, err);
  EXPECT_EQ(err, "ServerConfig.json file missing: " + p);
  EXPECT_EQ(c.FConfigFileName, "");
  ExpectDefaults(c);
  // Saving with no name and no remembered name writes nothing.
  EXPECT_TRUE(c.SaveToFile("", err));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(ServerConfigTest, SyntaxErrorEmptyObjectAndArray) {
  TLmrServerJSONConfig c(FProt);
  std::string err;
  c.LoadFromFile(Write("{\"DBUString\":"), err);
  EXPECT_EQ(err, "JSON syntax error in: {\"DBUString\":");
  ExpectDefaults(c);

  c.LoadFromFile(Write("{}"), err);
  EXPECT_EQ(err, "");
  ExpectDefaults(c);

  c.LoadFromFile(Write("[1]"), err);
  EXPECT_EQ(err.rfind("FromJSON  Error: ", 0), 0u) << err;
  ExpectDefaults(c);

  err = "earlier";
  c.FromJSON("\"text\"", err);
  EXPECT_EQ(err.rfind("earlier\r\nFromJSON  Error: ", 0), 0u) << err;
}

TEST_F(ServerConfigTest, KeysAreExactUnknownKeysDroppedOnSave) {
  TLmrServerJSONConfig c(FProt);
  std::string err;
  std::string p = Write("{\"DBUString\":\"app\",\"Other\":\"x\",\"dbustring\":\"lower\",\"LogDBName\":\"a\",\"LogDBName\":\"b\"}");
  c.LoadFromFile(p, err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(c.FDBUString, "app");
  EXPECT_EQ(c.FLogDBName, "b");
  ASSERT_TRUE(c.SaveToFile("", err));
  std::string saved = Read(p);
  EXPECT_EQ(saved.find("Other"), std::string::npos);
  EXPECT_EQ(saved.find("dbustring"), std::string::npos);
}

TEST_F(ServerConfigTest, DebugEnabledParsing) {
  struct {
    const char* json;
    bool expected;
  } cases[] = {
      {"\"TRUE\"", true}, {"true", true},   {"\"yes\"", false}, {"\"false\"", false}, {"0", false},
      {"1", true},        {"\"2\"", true},  {"null", false},    {"\"True\"", true},   {"false", false},
  };
  for (const auto& k : cases) {
    TLmrServerJSONConfig c(FProt);
    c.FDebugEnabled = !k.expected;
    std::string err;
    c.FromJSON(std::string("{\"DebugEnabled\":") + k.json + "}", err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(c.FDebugEnabled, k.expected) << k.json;
  }
}

TEST_F(ServerConfigTest, SavedFormEscapingAndOrder) {
  TLmrServerJSONConfig c(FProt);
  std::string err;
  std::string p = Write("{\"LmrRootFolder\":\"C:\\\\Lmr\\\\Root\",\"DebugEnabled\":true,\"DBPString\":\"\","
                        "\"InitialAdminPassword\":\"\",\"InitialSuperPassword\":\"\"}");
  c.LoadFromFile(p, err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(c.FLmrRootFolder, "C:\\Lmr\\Root");
  c.FLmrWebServiceURL = "https://h/x\t\xC3\xA9";
  ASSERT_TRUE(c.SaveToFile("", err));
  EXPECT_EQ(Read(p),
            "{\"ConfigDBName\":\"LmrConfigDatabase\",\"LogDBName\":\"LmrLogDatabase\",\"DBUString\":\"postgres\","
            "\"DBPString\":\"\",\"DebugEnabled\":true,\"LmrDistributionFolder\":\"\","
            "\"LmrRootFolder\":\"C:\\\\Lmr\\\\Root\",\"AgentDistFolderName\":\"\",\"AgentDistShareName\":\"\","
            "\"LmrWebServiceURL\":\"https:\\/\\/h\\/x\\t\\u00E9\",\"SSLCertFilePath\":\"\",\"SSLKeyFilePath\":\"\","
            "\"SSLRootCertFilePath\":\"\",\"SSLInterFilePath\":\"\",\"InitialAdminPassword\":\"\","
            "\"InitialSuperPassword\":\"\"}");
  TLmrServerJSONConfig back(FProt);
  back.LoadFromFile(p, err);
  EXPECT_EQ(back.FLmrWebServiceURL, "https://h/x\t\xC3\xA9");
  EXPECT_EQ(back.FLmrRootFolder, "C:\\Lmr\\Root");
}

TEST_F(ServerConfigTest, NonAsciiBytesByEncoding) {
  struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"{\"LmrRootFolder\":\"a\xE9z\"}", "a?z"},                    // one-byte code page
      {"{\"LmrRootFolder\":\"a\xC3\xA9z\"}", "a??z"},               // UTF-8 without mark
      {"\xEF\xBB\xBF{\"LmrRootFolder\":\"a\xC3\xA9z\"}", "a?z"},    // UTF-8 with mark
      {"{\"LmrRootFolder\":\"a\\u00E9z\"}", "a\xC3\xA9z"},          // escape survives
      {std::string("\xFF\xFE{\0\"\0L\0m\0r\0R\0o\0o\0t\0F\0o\0l\0d\0e\0r\0\"\0:\0\"\0a\0\xE9\0\"\0}\0", 46), "a?"},
  };
  for (const auto& k : cases) {
    TLmrServerJSONConfig c(FProt);
    std::string err;
    c.LoadFromFile(Write(k.bytes), err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(c.FLmrRootFolder, k.expected);
  }
}

TEST_F(ServerConfigTest, PlainPasswordIsSavedProtectedWithMachineKey) {
  fs::path appdata = FDir / "appdata";
  lmr::platform::TLinuxSecretProtector prot((appdata / "Lumarel" / "LmrMachineKey.bin").string());
  TLmrServerJSONConfig c(prot);
  std::string err;
  std::string p = Write("{\"DBPString\":\"s3cret\",\"InitialAdminPassword\":\"adm\"}");
  c.LoadFromFile(p, err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(c.FDBPString, "s3cret");
  ASSERT_TRUE(c.SaveToFile("", err)) << err;
  std::string saved = Read(p);
  EXPECT_EQ(saved.find("s3cret"), std::string::npos);
  EXPECT_EQ(saved.find("\"adm\""), std::string::npos);
  EXPECT_NE(saved.find("\"DBPString\":\"LMRSP1:"), std::string::npos) << saved;

  struct stat st {};
  ASSERT_EQ(::stat(prot.KeyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  TLmrServerJSONConfig back(prot);
  back.LoadFromFile(p, err);
  ASSERT_EQ(err, "");
  EXPECT_EQ(back.FDBPString, "s3cret");
  EXPECT_EQ(back.FInitialAdminPassword, "adm");
  EXPECT_EQ(back.FInitialSuperPassword, "bramwelty");

  // A file from another machine: the value does not unprotect and is taken as it stands.
  lmr::platform::TLinuxSecretProtector other((FDir / "other" / "key").string());
  TLmrServerJSONConfig foreign(other);
  foreign.LoadFromFile(p, err);
  EXPECT_EQ(foreign.FDBPString.rfind("LMRSP1:", 0), 0u);
}

TEST_F(ServerConfigTest, FailedProtectionWritesNothing) {
  TLmrServerJSONConfig c(FProt);
  std::string p = Write("{}");
  std::string err;
  c.LoadFromFile(p, err);
  FProt.FailProtect = true;
  EXPECT_FALSE(c.SaveToFile("", err));
  EXPECT_NE(err, "");
  EXPECT_EQ(Read(p), "{}");
}

TEST_F(ServerConfigTest, FormattedJsonMasksPasswords) {
  TLmrServerJSONConfig c(FProt);
  c.FInitialSuperPassword.clear();
  std::string f = c.ToFormattedJSON();
  EXPECT_NE(f.find("\"DBPString\": \"********\""), std::string::npos) << f;
  EXPECT_NE(f.find("\"InitialSuperPassword\": \"\""), std::string::npos);
  EXPECT_EQ(f.find("qelvinax"), std::string::npos);
  EXPECT_NE(f.find("\n  \"LogDBName\""), std::string::npos);
}

}  // namespace
