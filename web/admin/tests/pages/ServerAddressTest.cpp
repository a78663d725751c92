#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "AdminSetupFiles.h"
#include "FakeSecretProtector.h"
#include "LmrServerJSONConfig.h"
#include "ServerAddress.h"
#include "TestCertificate.h"

using namespace lmr;
namespace pt = lmr::platform::testing;

namespace {

TEST(ServerAddressTest, ComposeChecksServerAndPort) {
  struct Case {
    const char *protocol, *server, *port, *url, *error;
  } cases[] = {
      {"https://", "srv1", "86", "https://srv1:86", ""},
      {"http://", "lmr.example.org", "8080", "http://lmr.example.org:8080", ""},
      {"http://", "10.1.2.3", "86", "http://10.1.2.3:86", ""},
      {"http://", "::1", "86", "http://[::1]:86", ""},
      {"http://", "srv1 & x", "86", "", "Invalid Lmr Server or IP Address: srv1 & x"},
      {"http://", "srv1;reboot", "86", "", "Invalid Lmr Server or IP Address: srv1;reboot"},
      {"http://", "$(id)", "86", "", "Invalid Lmr Server or IP Address: $(id)"},
      {"http://", "-srv", "86", "", "Invalid Lmr Server or IP Address: -srv"},
      {"http://", "", "86", "", "Invalid Lmr Server or IP Address: "},
      {"http://", "srv1", "0", "", "Invalid Port No: 0"},
      {"http://", "srv1", "65536", "", "Invalid Port No: 65536"},
      {"http://", "srv1", "8a", "", "Invalid Port No: 8a"},
      {"ftp://", "srv1", "86", "", "Invalid URL Protocol: ftp://"},
  };
  for (const auto& c : cases) {
    std::string url, error;
    bool ok = ComposeWebServiceURL({c.protocol, c.server, c.port}, url, error);
    EXPECT_EQ(ok, std::string(c.error).empty()) << c.server;
    EXPECT_EQ(url, c.url) << c.server;
    EXPECT_EQ(error, c.error) << c.server;
  }
}

TEST(ServerAddressTest, SplitStoredAddress) {
  struct Case {
    const char *url, *protocol, *server, *port;
  } cases[] = {
      {"https://srv1:86", "https://", "srv1", "86"},
      {"HTTPS://srv1:443/", "https://", "srv1", "443"},
      {"http://10.0.0.5:8086/path", "http://", "10.0.0.5", "8086"},
      {"http://[::1]:86", "http://", "::1", "86"},
      {"http://srv2", "http://", "srv2", "86"},
  };
  for (const auto& c : cases) {
    TWebServiceAddressFields f = SplitWebServiceURL(c.url);
    EXPECT_EQ(f.Protocol, c.protocol) << c.url;
    EXPECT_EQ(f.Server, c.server) << c.url;
    EXPECT_EQ(f.Port, c.port) << c.url;
  }
  EXPECT_EQ(LANShareNameField("srv1"), "\\\\srv1\\Lmr-Agent-LAN-Dist");
}

class SSLFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = pt::MakeTempFolder("lmr-ssl") + "/";
    FSettings.FConfigFileName = FDir + "ServerConfig.json";
  }
  void TearDown() override { pt::RemoveFolder(FDir); }
  pt::TFakeSecretProtector FProtector;
  TLmrServerJSONConfig FSettings{FProtector};
  std::string FDir;
};

TEST_F(SSLFilesTest, GuidanceOnlyForHttpsWithAMissingFile) {
  FSettings.FSSLCertFilePath = "my.cer";
  FSettings.FSSLKeyFilePath = "my.key";
  TSSLFilePaths paths;
  EXPECT_EQ(VerifyWebServiceURLAndSSLFiles("http://", FSettings, FDir, paths), "");
  EXPECT_EQ(paths.CertFilePath, "");  // not looked at

  const std::string guidance = VerifyWebServiceURLAndSSLFiles("https://", FSettings, FDir, paths);
  EXPECT_EQ(paths.CertFilePath, FDir + "my.cer");
  EXPECT_FALSE(paths.CertExists);
  EXPECT_NE(guidance.find("\"Upload SSL Certificate File (.cer)\""), std::string::npos);
  const std::string tail =
      "\r\n\r\nSelf-certified SSL certifcates, suitable for Lmr LAN deployments, can be created using utilities such "
      "as SSLBuddy. \r\n\r\nFor WAN deployments a SSL certficate issued by a Certificate Authority, such as Versign or "
      "Comodo, is recommended.\r\n\r\n";
  ASSERT_GE(guidance.size(), tail.size());
  EXPECT_EQ(guidance.substr(guidance.size() - tail.size()), tail);

  std::ofstream(FDir + "my.cer") << "c";
  std::ofstream(FDir + "my.key") << "k";
  EXPECT_EQ(VerifyWebServiceURLAndSSLFiles("HTTPS://", FSettings, FDir, paths), "");
  EXPECT_TRUE(paths.CertExists && paths.KeyExists);

  EXPECT_EQ(VerifySSLForTheLmrAdminApp(true, 8077), "SSL (HTTPS://) for the LMR Admin App is enabled on port: 8077");
  EXPECT_EQ(VerifySSLForTheLmrAdminApp(false, 0), "SSL (HTTPS://) for the LMR Admin App is not enabled.");
}

TEST_F(SSLFilesTest, UploadsAreStoredUnderTheirBareNameInTheProgramFolder) {
  std::string stored, message, error;
  ASSERT_TRUE(StoreUploadedSSLFile(TSSLFileKind::Certificate, FDir, "C:\\x\\my.cer", "CERT", FSettings, stored,
                                   message, error))
      << error;
  EXPECT_EQ(stored, "my.cer");
  EXPECT_EQ(message, "File my.cer uploaded to " + FDir + "my.cer");
  std::string bytes;
  ASSERT_TRUE(setup::ReadFileBytes(FDir + "my.cer", bytes));
  EXPECT_EQ(bytes, "CERT");
  EXPECT_EQ(FSettings.FSSLCertFilePath, "my.cer");
  // saved into ServerConfig.json
  TLmrServerJSONConfig reread(FProtector);
  std::string loadError;
  reread.LoadFromFile(FDir + "ServerConfig.json", loadError);
  EXPECT_EQ(reread.FSSLCertFilePath, "my.cer");

  ASSERT_TRUE(StoreUploadedSSLFile(TSSLFileKind::Key, FDir, "/home/u/server.KEY", "KEY", FSettings, stored, message,
                                   error));
  struct stat st{};
  ASSERT_EQ(::stat((FDir + "server.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FSettings.FSSLKeyFilePath, "server.KEY");
}

TEST_F(SSLFilesTest, UploadNamesOutsideTheRulesAreRefused) {
  std::ofstream(FDir + "ServerConfig.json") << "{}";
  struct Case {
    TSSLFileKind kind;
    const char *name, *error;
  } cases[] = {
      {TSSLFileKind::Certificate, "../ServerConfig.json", "Invalid file name: ../ServerConfig.json"},
      {TSSLFileKind::Certificate, "..\\a\\my.cer", "Invalid file name: ..\\a\\my.cer"},
      {TSSLFileKind::Certificate, "ServerConfig.json", "The SSL certificate file must be a .cer file: ServerConfig.json"},
      {TSSLFileKind::Key, "my.cer", "The SSL key file must be a .key file: my.cer"},
      {TSSLFileKind::Certificate, "C:\\x\\", "Invalid file name: C:\\x\\"},
      {TSSLFileKind::Certificate, ".cer", "Invalid file name: .cer"},
  };
  for (const auto& c : cases) {
    std::string stored, message, error;
    EXPECT_FALSE(StoreUploadedSSLFile(c.kind, FDir, c.name, "X", FSettings, stored, message, error)) << c.name;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(message, "");
  }
  std::string bytes;
  ASSERT_TRUE(setup::ReadFileBytes(FDir + "ServerConfig.json", bytes));
  EXPECT_EQ(bytes, "{}");
  EXPECT_EQ(FSettings.FSSLCertFilePath, "");
}

}  // namespace
