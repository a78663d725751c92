#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pqxx/pqxx>

#include "AdminAppModule.h"
#include "AdminSetupFiles.h"
#include "AdminSetupRoutes.h"
#include "EndpointConfigFile.h"
#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeServiceControl.h"
#include "FakeShareTable.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;
namespace pt = lmr::platform::testing;
namespace fs = std::filesystem;

namespace {

class SetupRoutesTest : public webtest::TWebServerDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    FData = FDir + "appdata/Lumarel/LmrData/";
    FLan = FDir + "lan/";
    FWan = FDir + "wan/";
    for (const auto& d : {FData, FLan, FWan}) fs::create_directories(d);
    std::ofstream(FDir + "RemoteInstallTemplate.sh") << "LMR_SERVER=LmrServerHostName\n";
    FRegistry.WriteString(platform::TRegistryRoot::LocalMachine, "Software\\Lumarel", "LmrAgentLANDistFolder", FLan);
    FRegistry.WriteString(platform::TRegistryRoot::LocalMachine, "Software\\Lumarel", "LmrAgentWANDistFolder", FWan);
    for (const char* s : {"LmrDBServiceSvc", "LmrWebServiceSvc", "LmrWorkbenchAppModule", "LmrAdminAppModule"})
      FServices.FStates[s] = 4;
    FShares.FShares = {{"Lmr-Agent-LAN-Dist", "/srv/lan"}};
  }
  void Start() {
    StartServer(ServerSettings(AdminServerSettings()), [this](TUniServerModule& server) {
      TAdminSetupEnv env;
      env.Registry = &FRegistry;
      env.Services = &FServices;
      env.Processes = &FProcesses;
      env.Shares = &FShares;
      env.Clock = &FClock;
      env.ServerDataFolder = FData;
      env.LocalAppDataFolder = FDir + "local/";
      env.AgentInstallFolder = FDir + "agent";
      RegisterAdminSetupRoutes(server, env);
    });
  }
  std::string EndpointURL() {
    return ConfigValue("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'LmrWebServiceURL'");
  }
  static ino_t Inode(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  pt::TFakeRegistry FRegistry;
  pt::TFakeServiceControl FServices;
  pt::TFakeProcessTable FProcesses;
  pt::TFakeShareTable FShares;
  std::string FData, FLan, FWan;
};

TEST_F(SetupRoutesTest, LogonWritesOnlyWhatChanged) {
  const std::string serverSide = FData + "EndpointConfigServerSide.json";
  {
    pqxx::connection c("dbname=" + FConfigDB);
    std::string error;
    ASSERT_TRUE(WriteEndpointConfigFile(serverSide, RenderEndpointConfigJSON(c, error), error)) << error;
  }
  const ino_t before = Inode(serverSide);
  Start();
  auto super = LoggedOn("super");
  EXPECT_EQ(Inode(serverSide), before);  // same content: left alone
  EXPECT_TRUE(setup::FileExists(FLan + "EndpointConfig.json"));
  EXPECT_EQ(setup::FileExists(FLan + "RemoteInstall.sh"), true);

  ConfigValue("UPDATE config_endpoint SET configep_prop_value = '77' WHERE configep_prop_name = 'LmrHubUploadInterval' "
              "RETURNING 1");
  auto again = LoggedOn("super");
  EXPECT_NE(Inode(serverSide), before);
}

TEST_F(SetupRoutesTest, AddressUploadsAndRoles) {
  Start();
  auto admin = LoggedOn("admin");
  EXPECT_EQ(admin->Get("/api/setup/model").Status, 403);
  EXPECT_EQ(admin->Post("/api/setup/UpdateWebServiceURL", json::object()).Status, 403);

  auto super = LoggedOn("super");
  json m = super->GetJson("/api/setup/model");
  EXPECT_EQ(m["lanFolder"], FLan);
  EXPECT_EQ(m["wanFolder"], FWan);
  EXPECT_EQ(m["server"], "127.0.0.1");

  json r = super->PostJson("/api/setup/UpdateWebServiceURL", {{"protocol", "https://"}, {"server", "srv1 & x"}, {"port", "86"}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["message"], "Invalid Lmr Server or IP Address: srv1 & x");
  EXPECT_EQ(EndpointURL(), "http://127.0.0.1:86");

  r = super->PostJson("/api/setup/UpdateWebServiceURL", {{"protocol", "https://"}, {"server", "srv1"}, {"port", "86"}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(EndpointURL(), "https://srv1:86");
  EXPECT_NE(r["message"].get<std::string>().find("Self-certified SSL certifcates"), std::string::npos);  // no SSL files yet
  EXPECT_EQ(r["lanShare"], "\\\\srv1\\Lmr-Agent-LAN-Dist");
  std::string script;
  ASSERT_TRUE(setup::ReadFileBytes(FLan + "RemoteInstall.sh", script));
  EXPECT_EQ(script, "LMR_SERVER=srv1\n");

  r = super->PostJson("/api/setup/UploadSSLFile", {{"kind", "cer"}, {"name", "C:\\x\\my.cer"}, {"data", "Q0VSVA=="}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["message"], "File my.cer uploaded to " + FDir + "my.cer");
  std::string bytes;
  ASSERT_TRUE(setup::ReadFileBytes(FDir + "my.cer", bytes));
  EXPECT_EQ(bytes, "CERT");
  EXPECT_EQ(super->GetJson("/api/setup/model")["sslCertFile"], "my.cer");
  r = super->PostJson("/api/setup/UploadSSLFile", {{"kind", "cer"}, {"name", "../ServerConfig.json"}, {"data", "e30="}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["message"], "Invalid file name: ../ServerConfig.json");
}

TEST_F(SetupRoutesTest, MenuActionsAndKit) {
  Start();
  auto admin = LoggedOn("admin");
  json r = admin->PostJson("/api/menu/RestartLmrServices", json::object());
  EXPECT_EQ(r["message"], "Restarted Lmr Services...");
  EXPECT_EQ(FServices.FCalls.size(), 6u);
  for (const auto& call : FServices.FCalls) EXPECT_EQ(call.find("LmrAdminAppModule"), std::string::npos);

  const std::string report = admin->GetJson("/api/setup/ValidationReport")["text"];
  EXPECT_EQ(report.rfind("Lmr Server - Configuration Validation Report\r\n" + std::string(44, '=') + "\r\n\r\n", 0), 0u);
  EXPECT_NE(report.find("Lmr-Agent-LAN-Dist UNC share is defined as folder: /srv/lan\r\n\r\n"), std::string::npos);

  r = admin->PostJson("/api/setup/OneShotRequest", {{"request", "RecalcAlerts"}, {"date", "2024-03-01"}});
  EXPECT_EQ(r["confirm"], "Confirm Recalculate and Replace UX Alerts from date: 2024-03-01");
  EXPECT_EQ(ConfigValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'DBServiceRecalcAlerts'"),
            "False");

  // The raw event viewer: every column of the view, the Part's captions, the hidden ones hidden.
  json viewer = admin->GetJson("/api/page/tabRawDEXEventDataViewer");
  std::map<std::string, json> cols;
  for (const auto& c : viewer["columns"]) cols[c["field"]] = c;
  EXPECT_EQ(viewer["columns"][0]["field"], "lfue_id");
  EXPECT_EQ(cols["lfue_id"]["hidden"], true);
  EXPECT_EQ(cols["lfue_exe_path"]["caption"], "Exe Patch");
  EXPECT_EQ(cols["lfue_event_time"]["width"], 200);
  EXPECT_EQ(cols["lfue_dxr"]["caption"], "DXR");
  EXPECT_EQ(cols["lfue_dxr"]["hidden"], false);
  EXPECT_EQ(cols["lfue_url"]["hidden"], true);
  EXPECT_TRUE(viewer["rows"].empty());

  auto super = LoggedOn("super");
  auto kit = super->Get("/api/setup/DownloadWANKit");
  EXPECT_EQ(kit.Status, 409);
  EXPECT_NE(kit.Body.find("this file is missing: " + FWan + "AgentInstall.sh"), std::string::npos) << kit.Body;
}

}  // namespace
