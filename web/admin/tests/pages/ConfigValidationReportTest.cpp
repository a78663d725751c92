#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConfigValidationReport.h"
#include "FakeSecretProtector.h"
#include "FakeShareTable.h"
#include "LmrServerJSONConfig.h"
#include "TestCertificate.h"

using namespace lmr;
namespace pt = lmr::platform::testing;
namespace fs = std::filesystem;

namespace {

const std::string kHead = "Lmr Server - Configuration Validation Report\r\n" + std::string(44, '=') + "\r\n\r\n";

class ValidationReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = pt::MakeTempFolder("lmr-report") + "/";
    FLan = FDir + "lan/";
    fs::create_directories(FLan);
    FIn.Server = "srv1";
    FIn.Protocol = "http://";
    FIn.ProgramFolder = FDir;
    FIn.Settings = &FSettings;
    FIn.WANFolder = "/srv/lmr/wan";
    FIn.LANFolder = FLan;
    FIn.AgentInstallFolder = FDir + "agent";  // not there: no agent
  }
  void TearDown() override { pt::RemoveFolder(FDir); }

  pt::TFakeSecretProtector FProtector;
  TLmrServerJSONConfig FSettings{FProtector};
  pt::TFakeShareTable FShares;
  TConfigValidationInput FIn;
  std::string FDir, FLan;
};

TEST_F(ValidationReportTest, EverythingMissing) {
  FIn.WANFolder = "";
  FIn.LANFolder = "";
  std::string r = ServerConfigurationValidation(FIn, FShares);
  EXPECT_EQ(r, kHead +
                   "SSL (HTTPS://) for the LMR Admin App is not enabled.\r\n\r\n"
                   "LmrAgentWANDistFolder registry value is not defined\r\n\r\n"
                   "LmrAgentLANDistFolder registry value is not defined\r\n\r\n"
                   "Lmr-Agent-LAN-Dist UNC share is not defined \r\n\r\n"
                   "File RemoteInstall.sh does not exist \r\n\r\n"
                   "The Lmr Agent is not installed on this Lmr server\r\n\r\nEnd of Report");
}

TEST_F(ValidationReportTest, ConfiguredServer) {
  FShares.FShares = {{"lmr-agent-lan-dist", "/srv/lmr/lan"}, {"other", "/x"}};  // the first share listed
  FIn.AdminAppSSLEnabled = true;
  FIn.AdminAppSSLPort = 8077;
  std::ofstream(FLan + "RemoteInstall.sh") << "LMR_SERVER=SRV1\n";
  fs::create_directories(FIn.AgentInstallFolder);
  std::ofstream(FIn.AgentInstallFolder + "/EndpointConfig.json") << R"({"LmrWebServiceURL":"http://srv1:86"})";
  std::string r = ServerConfigurationValidation(FIn, FShares);
  EXPECT_EQ(r, kHead +
                   "SSL (HTTPS://) for the LMR Admin App is enabled on port: 8077\r\n\r\n"
                   "LmrAgentWANDistFolder registry value: /srv/lmr/wan\r\n\r\n"
                   "LmrAgentLANDistFolder registry value: " + FLan + "\r\n\r\n"
                   "Lmr-Agent-LAN-Dist UNC share is defined as folder: /srv/lmr/lan\r\n\r\n"
                   "The Lmr Agent is installed on this Lmr server\r\n\r\nEnd of Report");
}

TEST_F(ValidationReportTest, PlaceholderHttpsAndAgentLines) {
  FIn.Protocol = "https://";
  FShares.Fail = true;
  std::ofstream(FLan + "RemoteInstall.sh") << "LMR_SERVER=LmrServerHostName\n";
  fs::create_directories(FIn.AgentInstallFolder);
  const std::string config = FIn.AgentInstallFolder + "/EndpointConfig.json";
  std::ofstream(config) << R"({"LmrWebServiceURL":"http://LMRSERVERHOSTNAME:86"})";
  std::string r = ServerConfigurationValidation(FIn, FShares);
  ASSERT_EQ(r.rfind(kHead + "SSL (HTTPS://) for the Lmr WebService", 0), 0u) << r;
  EXPECT_NE(r.find("is recommended.\r\n\r\n\r\n\r\nSSL (HTTPS://) for the LMR Admin App is not enabled."),
            std::string::npos);
  EXPECT_NE(r.find("Lmr-Agent-LAN-Dist UNC share is not defined \r\n\r\n"), std::string::npos);
  EXPECT_NE(r.find(" LmrAgentLANDistFolder\\\\RemoteInstall.sh Has not had placeholder \"LmrServerHostName\" "
                   "replaced with Lmr server name: srv1\r\n\r\n"
                   " LmrAgentLANDistFolder\\\\RemoteInstall.sh Does not contain Lmr server name: srv1\r\n\r\n"
                   "The Lmr Agent is installed on this Lmr server " +
                   config + " Has not had placeholder \"LmrServerHostName\" replaced with Lmr server name: srv1 " +
                   config + " Does not contain Lmr server name: srv1\r\n\r\nEnd of Report"),
            std::string::npos)
      << r;
}

TEST_F(ValidationReportTest, AgentFolderWithoutConfigurationAddsNothing) {
  fs::create_directories(FIn.AgentInstallFolder);
  std::string r = ServerConfigurationValidation(FIn, FShares);
  const std::string tail = "File " + FLan + "RemoteInstall.sh does not exist \r\n\r\n\r\n\r\nEnd of Report";
  ASSERT_GE(r.size(), tail.size());
  EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
}

}  // namespace
