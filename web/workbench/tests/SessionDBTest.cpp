#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "DBRoutinesLib.h"
#include "WorkbenchAppModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

class SessionTest : public webtest::TWebServerDBTest {
protected:
  void Start(int maxDatabaseSessions = 8) {
    TWebServerSettings s = ServerSettings();
    s.MaxDatabaseSessions = maxDatabaseSessions;
    // A database server that stays silent until the test lets it answer.
    s.ModuleEnv.CheckAvailable = [this](const TLmrServerJSONConfig& c, std::string& err) {
      std::unique_lock<std::mutex> lk(FGateMutex);
      ++FChecks;
      FGateChanged.notify_all();
      FGateChanged.wait_for(lk, std::chrono::milliseconds(50), [this] { return FUp; });
      if (!FUp) {
        err = "could not connect to server";
        return;
      }
      lk.unlock();
      CheckPGDBAvailable(c, err);
    };
    StartServer(s, RegisterWorkbenchFrame);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> g(FGateMutex);
      FUp = true;
    }
    TWebServerDBTest::TearDown();
  }
  void LetDatabaseAnswer() {
    {
      std::lock_guard<std::mutex> g(FGateMutex);
      FUp = true;
    }
    FGateChanged.notify_all();
  }
  // Connections to the test's two databases, once the server has settled on a count.
  int Connections(int expected) {
    int n = -1;
    for (int i = 0; i < 250; ++i) {
      pqxx::connection c("dbname=postgres");
      pqxx::nontransaction tx(c);
      n = tx.exec_params("SELECT count(*) FROM pg_stat_activity WHERE datname IN ($1, $2)", FConfigDB, FLogDB)[0][0]
              .as<int>();
      if (n == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return n;
  }

  std::mutex FGateMutex;
  std::condition_variable FGateChanged;
  bool FUp = false;
  int FChecks = 0;
};

}  // namespace

TEST_F(SessionTest, SessionWaitsForTheDatabaseThenLogsOnAndOff) {
  Start();
  webtest::TBrowser b(FServer->Port());
  json j = b.GetJson("/api/session");
  EXPECT_EQ(j["state"], "waiting");
  EXPECT_EQ(j["message"], "Waiting for Lmr Database to be installed...");
  EXPECT_EQ(b.GetJson("/api/session")["state"], "waiting");
  {
    std::unique_lock<std::mutex> lk(FGateMutex);  // a second unanswered check: one wait was logged
    FGateChanged.wait_for(lk, std::chrono::seconds(30), [this] { return FChecks >= 3; });
  }
  LetDatabaseAnswer();
  j = WaitReady(b);
  EXPECT_EQ(j["state"], "logon");
  EXPECT_EQ(j["logonCaption"], "Lumarel (Lmr) - DEX Workbench - Logon");
  EXPECT_GE(Logged(etInformation, "UniGUIMainModuleCreate: Waiting for Lmr Database to be installed... Message: "
                                  "could not connect to server"), 1);

  EXPECT_EQ(b.Get("/api/frame").Status, 401);
  EXPECT_EQ(b.PostJson("/api/logon", json{{"username", "admin"}, {"password", "bad"}}),
            (json{{"ok", false}, {"message", "Unrecognised username or password"}}));
  const std::string before = b.Cookie;
  EXPECT_EQ(b.PostJson("/api/logon", json{{"username", "Admin"}, {"password", "adm-first"}}),
            (json{{"ok", true}, {"user", "admin"}}));
  // The logon gets a session identifier of its own; the one known before it no longer works.
  EXPECT_NE(b.Cookie, before);
  EXPECT_EQ(b.Cookie.size(), before.size());
  webtest::TBrowser old(FServer->Port());
  old.Cookie = before;
  EXPECT_EQ(old.Get("/api/frame").Status, 401);

  json frame = b.GetJson("/api/frame");
  EXPECT_EQ(frame["caption"], "Lumarel - DEX Workbench");
  ASSERT_EQ(frame["tabs"].size(), 4u);
  EXPECT_EQ(frame["tabs"][0]["caption"], "Lmr Overview Dashboard");
  EXPECT_EQ(frame["tabs"][2]["pages"][1]["caption"], "Active Desktop and Web App Inventories");
  EXPECT_EQ(frame["tabs"][3]["pages"][3]["caption"], "Assign Hardware and Software Config Freindly Names");
  EXPECT_EQ(frame["menus"][0]["caption"], "&File");
  EXPECT_EQ(frame["menus"][0]["items"].back()["caption"], "E&xit");

  EXPECT_EQ(b.PostJson("/api/logoff", json::object()), (json{{"ok", true}}));
  EXPECT_EQ(b.Get("/api/frame").Status, 401);
  EXPECT_EQ(FServer->SessionCount(), 0u);
}

TEST_F(SessionTest, SessionsBeforeLogonHoldNoConnectionAndLoggedOnOnesAreBounded) {
  LetDatabaseAnswer();
  Start(2);
  std::vector<std::unique_ptr<webtest::TBrowser>> browsers;
  for (int i = 0; i < 25; ++i) {
    browsers.push_back(std::make_unique<webtest::TBrowser>(FServer->Port()));
    EXPECT_EQ(WaitReady(*browsers.back())["state"], "logon") << i;
  }
  EXPECT_EQ(FServer->SessionCount(), 25u);
  EXPECT_EQ(Connections(0), 0);
  EXPECT_EQ(FServer->DatabaseSessionCount(), 0);

  auto logon = [&](int i, const std::string& user, const std::string& pw) {
    return browsers[i]->PostJson("/api/logon", json{{"username", user}, {"password", pw}});
  };
  EXPECT_EQ(logon(0, "admin", "adm-first")["ok"], true);
  EXPECT_EQ(Connections(4), 4);
  // A failed logon keeps no connection.
  EXPECT_EQ(logon(1, "admin", "bad")["message"], "Unrecognised username or password");
  EXPECT_EQ(Connections(4), 4);
  EXPECT_EQ(logon(2, "super", "sup-first")["ok"], true);
  EXPECT_EQ(Connections(8), 8);
  // Two sessions hold connections: a third logon waits for one of them to end.
  EXPECT_EQ(logon(3, "admin", "adm-first"),
            (json{{"ok", false}, {"message", "All database sessions are in use. Please try again later."}}));
  EXPECT_EQ(browsers[0]->PostJson("/api/logoff", json::object()), (json{{"ok", true}}));
  EXPECT_EQ(Connections(4), 4);
  EXPECT_EQ(logon(3, "admin", "adm-first")["ok"], true);
  EXPECT_EQ(FServer->DatabaseSessionCount(), 2);
  EXPECT_EQ(Connections(8), 8);
}

TEST_F(SessionTest, ReadingConnectionsRefuseWrites) {
  LetDatabaseAnswer();
  TUniMainModule m(MainModuleEnv());
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(m.Create(cancel));
  for (TLmrDBConnection* ro : {&m.LmrConfigDBConnRO, &m.LmrLogDBConnRO}) {
    ASSERT_TRUE(ro->Connected());
    pqxx::work tx(ro->Conn());
    EXPECT_THROW(tx.exec("CREATE TABLE t_should_fail (a int)"), pqxx::sql_error);
  }
  pqxx::work tx(m.LmrLogDBConnRW.Conn());
  EXPECT_NO_THROW(tx.exec("CREATE TEMP TABLE t_ok (a int)"));
  m.SortColumn("GRIDLMRALERTS", "uxalog_severity_level", false);
  m.SortColumn("gridUnknown", "x", true);
  EXPECT_EQ(m.IndexFieldNames("FDQueryLmrAlerts"), "uxalog_severity_level:DN");
}
