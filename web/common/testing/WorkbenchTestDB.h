#pragma once
// A configuration and a log database of their own for each test, and a program folder whose
// ServerConfig.json names them; with the web server on top, browsers that log on to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeSecretProtector.h"
#include "LmrReaderRole.h"
#include "LmrServerJSONConfig.h"
#include "MainModule.h"
#include "TestCertificate.h"
#include "ServerDBTest.h"
#include "WebServerModule.h"
#include "WebTestClient.h"

namespace lmr::webtest {

inline std::string Env(const char* name) { return testdb::EnvText(name); }

class TWorkbenchDBTest : public testdb::TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    const std::string stem = testdb::UniqueDatabaseName("lmr_wb_");
    FConfigDB = stem + "_c";
    FLogDB = stem + "_l";
    CreateDB(FConfigDB, "Lmr_Database_Postgre_Config_DB_Definitions.sql");
    CreateDB(FLogDB, "Lmr_Database_Postgre_Log_DB_Definitions.sql");
    FDir = platform::testing::MakeTempFolder("lmr-wb") + "/";
    // Data folders of the test's own: the machine's are never read or written.
    ::setenv("LMR_COMMON_APPDATA", (FDir + "appdata").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FDir + "userdata").c_str(), 1);
    std::ofstream(FDir + "ServerConfig.json")
        << R"({"ConfigDBName":")" << FConfigDB << R"(","LogDBName":")" << FLogDB << R"(","DBUString":")"
        << (Env("PGUSER").empty() ? "postgres" : Env("PGUSER")) << R"(","DBPString":")" << Env("PGPASSWORD")
        << R"(","InitialAdminPassword":"adm-first","InitialSuperPassword":"sup-first"})";
  }

  void TearDown() override {
    if (FDir.empty()) return;
    platform::testing::RemoveFolder(FDir);
    for (const auto& name : {FConfigDB, FLogDB}) testdb::DropDatabase(name);
    TDBTest::TearDown();
  }

  void CreateDB(const std::string& name, const std::string& script) {
    testdb::CreateDatabase(name);
    const std::string text = testdb::ReadScript(script);
    ASSERT_FALSE(text.empty()) << script;
    pqxx::connection c("dbname=" + name);
    testdb::RunScript(c, text);
  }

  // Runs SQL in its own committed transaction on a database of the test (setup and checks only);
  // returns the first value, "<null>" for none.
  static std::string ValueIn(const std::string& db, const std::string& sql) {
    pqxx::connection c("dbname=" + db);
    return testdb::FirstValueText(testdb::ExecCommitted(c, sql));
  }
  std::string ConfigValue(const std::string& sql) { return ValueIn(FConfigDB, sql); }
  std::string LogValue(const std::string& sql) { return ValueIn(FLogDB, sql); }
  void LogSql(const std::string& sql) { ValueIn(FLogDB, sql); }

  // The main module's settings for the test's folder, clock and protector.
  TMainModuleEnv MainModuleEnv() {
    TMainModuleEnv env;
    env.AppExePath = FDir;
    env.Clock = &FClock;
    env.Protector = &FProtector;
    return env;
  }

  // The role that user SQL logs in as, set up as LmrDBService sets it up.
  void CreateReaderRole() {
    TLmrServerJSONConfig settings(FProtector);
    settings.FLogDBName = FLogDB;
    settings.FDBUString = Env("PGUSER").empty() ? "postgres" : Env("PGUSER");
    settings.FDBPString = Env("PGPASSWORD");
    pqxx::connection c("dbname=" + FLogDB);
    std::string error;
    ASSERT_TRUE(EnsureLogReaderRole(settings, c, error)) << error;
  }

  std::string FConfigDB, FLogDB, FDir;
  platform::testing::TFakeClock FClock;
  platform::testing::TFakeSecretProtector FProtector;
};

// The same with the web server of an application on an ephemeral loopback port, and browsers that
// log on to it.
class TWebServerDBTest : public TWorkbenchDBTest {
protected:
  void TearDown() override {
    FBrowser.reset();
    FServer.reset();
    TWorkbenchDBTest::TearDown();
  }

  // The given settings on 127.0.0.1, any free port, with the test's folder, clock and protector.
  TWebServerSettings ServerSettings(TWebServerSettings s = {}) {
    s.BindAddress = "127.0.0.1";
    s.Port = 0;
    s.AppFolder = FDir;
    s.Platform = platform::SystemPlatform();
    s.Platform.Clock = &FClock;
    s.ModuleEnv.Protector = &FProtector;
    return s;
  }
  // Starts the server with the routes the application registers.
  void StartServer(const TWebServerSettings& s, const std::function<void(TUniServerModule&)>& registerRoutes) {
    FServer = std::make_unique<TUniServerModule>(s);
    registerRoutes(*FServer);
    std::string err;
    ASSERT_TRUE(FServer->Start(err)) << err;
  }
  // Starts the server and logs FBrowser on as "admin".
  void StartAndLogOn(const TWebServerSettings& s, const std::function<void(TUniServerModule&)>& registerRoutes) {
    ASSERT_NO_FATAL_FAILURE(StartServer(s, registerRoutes));
    FBrowser = std::make_unique<TBrowser>(FServer->Port());
    ASSERT_NO_FATAL_FAILURE(LogOn(*FBrowser, "admin"));
  }

  // Polls the session state until it leaves "waiting" (the session opens on its own thread).
  static nlohmann::json WaitReady(TBrowser& b) {
    nlohmann::json j;
    for (int i = 0; i < 500; ++i) {
      j = b.GetJson("/api/session");
      if (j["state"] != "waiting") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return j;
  }
  // First logon with the initial password of the test settings.
  static void LogOn(TBrowser& b, const std::string& user) {
    ASSERT_EQ(WaitReady(b)["state"], "logon");
    const nlohmann::json r =
        b.PostJson("/api/logon", {{"username", user}, {"password", user == "admin" ? "adm-first" : "sup-first"}});
    ASSERT_EQ(r["ok"], true) << r.dump();
  }
  // A new browser logged on as the user.
  std::unique_ptr<TBrowser> LoggedOn(const std::string& user) {
    auto b = std::make_unique<TBrowser>(FServer->Port());
    LogOn(*b, user);
    return b;
  }

  std::unique_ptr<TUniServerModule> FServer;
  std::unique_ptr<TBrowser> FBrowser;
};

}  // namespace lmr::webtest
