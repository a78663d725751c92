#include <gtest/gtest.h>

#include <fstream>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "MemorySinks.h"
#include "ServerSSLSettings.h"
#include "TestCertificate.h"

using namespace lmr;
namespace pt = lmr::platform::testing;

namespace {

class SSLSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    FDir = pt::MakeTempFolder("lmr-ssl") + "/";
  }
  void TearDown() override {
    pt::RemoveFolder(FDir);
    ResetDebugOutput();
  }
  void Touch(const std::string& name) { std::ofstream(FDir + name) << "x"; }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    // The log adds a program and time prefix; keep the text from "Startup".
    for (const auto& e : FLog.Entries()) {
      const size_t at = e.Message.find("Startup");
      m.push_back(std::to_string(e.EventType) + " " + (at == std::string::npos ? e.Message : e.Message.substr(at)));
    }
    return m;
  }
  std::string FDir;
  pt::TMemoryDebugSink FDebug;
  pt::TMemoryEventLogSink FLog;
  pt::TFakeProcessMetrics FMetrics;
};

}  // namespace

TEST(SSLPathRule, FolderPartGivesComputerNameBareNameStays) {
  struct {
    const char* setting;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"C:\\certs\\site.cer", ".cer", "/opt/lmr/WS01.cer"},
      {"/etc/ssl/site.cer", ".cer", "/opt/lmr/WS01.cer"},
      {"certs/site.key", ".key", "/opt/lmr/WS01.key"},
      {"site.cer", ".cer", "/opt/lmr/site.cer"},
      {"site.key", ".key", "/opt/lmr/site.key"},
      {"", ".cer", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveSSLFilePath(c.setting, "/opt/lmr/", "WS01", c.ext), c.expected) << c.setting;
}

TEST_F(SSLSettingsTest, BothFilesPresentSwitchesSSLOn) {
  Touch("WS01.cer");
  Touch("site.key");
  TServerSSLFiles r = DecideServerSSL("C:\\certs\\site.cer", "site.key", FDir, "WS01");
  EXPECT_TRUE(r.Enabled);
  EXPECT_EQ(r.CertFile, FDir + "WS01.cer");
  EXPECT_EQ(r.RootCertFile, FDir + "WS01.cer");
  EXPECT_EQ(r.KeyFile, FDir + "site.key");
  EXPECT_EQ(Messages(), std::vector<std::string>{"4 Startup Info: Enabled SSL Cert: " + FDir + "WS01.cer"});
}

TEST_F(SSLSettingsTest, OneOrNoFilesLeaveSSLOff) {
  Touch("site.cer");
  TServerSSLFiles r = DecideServerSSL("site.cer", "site.key", FDir, "WS01");
  EXPECT_FALSE(r.Enabled);
  EXPECT_EQ(Messages(), std::vector<std::string>{"2 Startup Warning: SSL Key File Missing: " + FDir + "site.key"});

  FLog.Clear();
  r = DecideServerSSL("other.cer", "other.key", FDir, "WS01");
  EXPECT_FALSE(r.Enabled);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"2 Startup Warning: SSL Cert File Missing: " + FDir + "other.cer",
                                                  "2 Startup Warning: SSL Key File Missing: " + FDir + "other.key"}));

  FLog.Clear();
  r = DecideServerSSL("", "", FDir, "WS01");
  EXPECT_FALSE(r.Enabled);
  EXPECT_TRUE(Messages().empty());
}

TEST(SSLPassword, SettingOrDefault) {
  EXPECT_EQ(ReadSSLPasswordSetting(R"({"SSLPassword":"secret"})"), "secret");
  EXPECT_EQ(ReadSSLPasswordSetting(R"({"ConfigDBName":"x"})"), "k5vyr9pelu@");
  EXPECT_EQ(ReadSSLPasswordSetting("not json"), "k5vyr9pelu@");
}
