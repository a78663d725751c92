#include <memory>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "ConfiguratorProcess.h"
#include "TestDatabase.h"

namespace lmr::testing {
namespace {

class TConfiguratorDBTest : public TConfiguratorProcessTest {
protected:
  void SetUp() override {
    TConfiguratorProcessTest::SetUp();
    FName = testdb::UniqueDatabaseName("lmr_cfg_");
    testdb::CreateDatabase(FName, "");
    {
      pqxx::connection c("dbname=" + FName);
      pqxx::work tx(c);
      tx.exec(ReadFile(fs::path(LMR_SQL_DIR) / "Lmr_Database_Postgre_Config_DB_Definitions.sql"));
      tx.commit();
    }
    const char* user = std::getenv("PGUSER");
    const char* password = std::getenv("PGPASSWORD");
    WriteServerConfig(FName, user ? user : "postgres", password ? password : "");

    FAssets = FRoot / "Server" / "Configurator" / "ConfigAssets";
    FAgentSetup = FRoot / "Server" / "LmrAgentSetup";
    FConf = FGrafana / "conf";
    fs::create_directories(FAgentSetup);
    fs::create_directories(FConf);
    fs::copy_file(fs::path(LMR_INSTALL_DIR) / "grafana" / "sample.ini", FConf / "sample.ini");
  }

  void TearDown() override {
    testdb::DropDatabase(FName, "");
    TConfiguratorProcessTest::TearDown();
  }

  std::string WebServiceURLInTable() {
    pqxx::connection c("dbname=" + FName);
    pqxx::work tx(c);
    return tx.exec1("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'LmrWebServiceURL'")[0]
        .as<std::string>();
  }

  std::string FName;
  fs::path FAssets, FAgentSetup, FConf;
};

const char* const kURL = "https://lmr.example.com:8443";
const char* const kCert = "-----BEGIN CERTIFICATE-----\nSERVER\n-----END CERTIFICATE-----\n";
const char* const kKey = "-----BEGIN PRIVATE KEY-----\nKEY\n-----END PRIVATE KEY-----\n";
const char* const kInter = "-----BEGIN CERTIFICATE-----\nINTERMEDIATE\n-----END CERTIFICATE-----\n";

TEST_F(TConfiguratorDBTest, FullRunWritesEverything) {
  WriteFile(FAssets / "server.crt", kCert);
  WriteFile(FDir / "keys" / "server.key", kKey);
  WriteFile(FAssets / "inter.crt", kInter);

  auto r = Run({FRoot.string(), kURL, "https://dash.example.com:3443", FGrafana.string(), "server.crt",
                (FDir / "keys" / "server.key").string(), "inter.crt"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Lines(r.Output).back(), "Program ended successfully.");

  // The address in the table and in both endpoint files.
  EXPECT_EQ(WebServiceURLInTable(), kURL);
  std::string serverSide = ReadFile(FAppData / "Lumarel" / "LmrData" / "EndpointConfigServerSide.json");
  auto doc = nlohmann::json::parse(serverSide);
  EXPECT_EQ(doc["LmrWebServiceURL"], kURL);
  EXPECT_NE(serverSide.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ReadFile(FAgentSetup / "EndpointConfig.json"), serverSide);
  EXPECT_EQ(ReadFile(FAgentSetup / "AgentInstall.sh"), ReadFile(FProgram / "AgentInstallTemplate.sh"));
  EXPECT_EQ(ReadFile(FAgentSetup / "AgentUnInstall.sh"), ReadFile(FProgram / "AgentUnInstallTemplate.sh"));

  // SSL files: certificate and key under their own names and the web programs' names.
  struct TCopy {
    fs::path Path;
    std::string Text;
    unsigned Mode;
  } copies[] = {
      {FProgram / "server.crt", kCert, 0644},
      {FProgram / "cert.pem", kCert, 0644},
      {FConf / "server.crt", kCert, 0644},
      {FProgram / "server.key", kKey, 0600},
      {FProgram / "key.pem", kKey, 0600},
      {FConf / "server.key", kKey, 0600},
      {FConf / "server.crt_COMBINED", std::string(kCert) + kInter, 0644},
      {FProgram / "root.pem", std::string(kCert) + kInter, 0644},
  };
  for (const auto& c : copies) {
    EXPECT_EQ(ReadFile(c.Path), c.Text) << c.Path;
    EXPECT_EQ(FileMode(c.Path), c.Mode) << c.Path;
  }

  std::string custom = ReadFile(FConf / "custom.ini");
  for (const std::string& line :
       {std::string("protocol = https"), std::string("http_port = 3443"),
        std::string("root_url = https://dash.example.com:3443"),
        "cert_file =\"" + (FConf / "server.crt_COMBINED").string() + "\"",
        "cert_key =\"" + (FConf / "server.key").string() + "\""})
    EXPECT_TRUE(HasLine(custom, line)) << line << "\n" << custom;
  EXPECT_EQ(custom.find(";protocol"), std::string::npos);
}

TEST_F(TConfiguratorDBTest, NoSSLFilesAndNoDashboardPort) {
  auto r = Run({FRoot.string(), "http://lmrsrv:86", "http://dash.example.com/", FGrafana.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(WebServiceURLInTable(), "http://lmrsrv:86");
  EXPECT_FALSE(fs::exists(FProgram / "cert.pem"));
  std::string custom = ReadFile(FConf / "custom.ini");
  EXPECT_TRUE(HasLine(custom, "protocol = http"));
  EXPECT_TRUE(HasLine(custom, "http_port = "));
  EXPECT_TRUE(HasLine(custom, "root_url = http://dash.example.com/"));
  EXPECT_TRUE(HasLine(custom, ";cert_file ="));
  EXPECT_TRUE(HasLine(custom, ";cert_key ="));
}

TEST_F(TConfiguratorDBTest, MissingSampleIniFailsAfterTheEndpointFiles) {
  fs::remove(FConf / "sample.ini");
  auto r = Run({FRoot.string(), kURL, "https://dash.example.com:3443", FGrafana.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(Lines(r.Output).back(), "Grafana sample.ini file is missing...");
  EXPECT_EQ(WebServiceURLInTable(), kURL);
  EXPECT_TRUE(fs::exists(FAppData / "Lumarel" / "LmrData" / "EndpointConfigServerSide.json"));
  EXPECT_FALSE(fs::exists(FConf / "custom.ini"));
}

TEST_F(TConfiguratorDBTest, MissingSSLFileNamesItsPath) {
  WriteFile(FAssets / "server.crt", kCert);
  struct TCase {
    std::vector<std::string> SSL;
    std::string Message;
  } cases[] = {
      {{"nope.crt", ""}, "SSL Cert File " + (FAssets / "nope.crt").string() + " file is missing..."},
      {{"", (FDir / "nope.key").string()}, "SSL Key File " + (FDir / "nope.key").string() + " file is missing..."},
      {{"server.crt", "", "nope.crt"}, "SSL Intermediate File " + (FAssets / "nope.crt").string() + " file is missing..."},
      // A name that is a folder is not a file.
      {{"..", ""}, "SSL Cert File " + (FAssets / "..").string() + " file is missing..."},
      // Files that are not what they are named as.
      {{"/etc/passwd", ""}, "SSL Cert File /etc/passwd is not a PEM certificate file"},
      {{"", "/etc/passwd"}, "SSL Key File /etc/passwd is not a PEM private key file"},
      {{"", (FAssets / "server.crt").string()},
       "SSL Key File " + (FAssets / "server.crt").string() + " is not a PEM private key file"},
      {{"server.crt", "", "/etc/hostname"}, "SSL Intermediate File /etc/hostname is not a PEM certificate file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> params{FRoot.string(), kURL, "https://dash:3443", FGrafana.string()};
    params.insert(params.end(), c.SSL.begin(), c.SSL.end());
    auto r = Run(params);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(Lines(r.Output).back(), c.Message) << r.Output;
  }
}

TEST_F(TConfiguratorDBTest, FailedAgentSetupWriteFailsTheRun) {
  fs::remove_all(FAgentSetup);
  auto r = Run({FRoot.string(), kURL, "https://dash.example.com:3443", FGrafana.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Output.find("UpdateWebServiceURLInEndpointConfig Error: "), std::string::npos) << r.Output;
  EXPECT_FALSE(HasLine(r.Output, "Program ended successfully."));
  // The other steps still ran.
  EXPECT_TRUE(fs::exists(FAppData / "Lumarel" / "LmrData" / "EndpointConfigServerSide.json"));
  EXPECT_TRUE(fs::exists(FConf / "custom.ini"));
}

}  // namespace
}  // namespace lmr::testing
