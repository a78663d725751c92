#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "LmrConfigDatabaseHandler.h"
#include "LogonForm.h"
#include "MainModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;

namespace {

// A time stamp of 0 as the table keeps it.
const std::string kZeroTime = "1899-12-30 00:00:00";

class LogonTest : public webtest::TWorkbenchDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    FModule = std::make_unique<TUniMainModule>(MainModuleEnv());
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(FModule->Create(cancel));
    ASSERT_TRUE(FModule->FLmrConfigDatabaseHandler);
  }
  void TearDown() override {
    FModule.reset();
    TWorkbenchDBTest::TearDown();
  }
  TLogonResult Logon(const std::string& name, const std::string& pw, const std::string& peer = "127.0.0.1") {
    return LogonUser(*FModule->FLmrConfigDatabaseHandler, name, pw, peer, FClock);
  }
  std::string Auth(const std::string& column, const std::string& user) {
    return ConfigValue("SELECT " + column + " FROM config_authentication WHERE configauth_username = '" + user + "'");
  }
  std::unique_ptr<TUniMainModule> FModule;
};

}  // namespace

TEST_F(LogonTest, FirstLogonWithTheInitialPasswordNameIgnoringCase) {
  ConfigValue("UPDATE config_authentication SET configauth_failed_logon_count = 2, "
              "configauth_logon_suspended_timestamp = '2020-01-01 00:00' WHERE configauth_username = 'admin'");
  TLogonResult r = Logon("Admin", "adm-first");
  EXPECT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.UserName, "admin");
  EXPECT_EQ(Auth("configauth_failed_logon_count", "admin"), "0");
  EXPECT_EQ(Auth("configauth_logon_suspended_timestamp", "admin"), kZeroTime);
  EXPECT_EQ(Logged(etInformation, "TUniLoginForm.btnLogonClick Info: Starting logon for: Admin"), 1);
  EXPECT_EQ(Logged(etInformation, "TUniLoginForm.btnLogonClick Info: Logon successful: Admin"), 1);
  // The initial password of the other account stays its own.
  EXPECT_EQ(Logon("super", "adm-first").Message, "Unrecognised username or password");
  EXPECT_TRUE(Logon("SUPER", "sup-first").Ok);
}

TEST_F(LogonTest, UnknownAndThirdAccounts) {
  TLogonResult r = Logon("nobody", "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "Unknown username");
  EXPECT_EQ(Logged(etWarning, "TUniLoginForm.btnLogonClick Warning: Unknown username: nobody"), 1);

  // A third account is refused even with its right password, and its failures count.
  ConfigValue("INSERT INTO config_authentication (configauth_username, configauth_password) VALUES ('bob', '')");
  ASSERT_TRUE(FModule->FLmrConfigDatabaseHandler->SetUserPassword("bob", "bob-pw"));
  r = Logon("bob", "bob-pw");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "Unrecognised username or password");
  EXPECT_EQ(Auth("configauth_failed_logon_count", "bob"), "1");
  EXPECT_EQ(Logged(etInformation, "TUniLoginForm.btnLogonClick Warning: Unrecognised username or password: bob"), 1);
}

TEST_F(LogonTest, LocalOnlyAccountsOnlyFrom127001) {
  ConfigValue("UPDATE config_authentication SET configauth_local_logons_only = true WHERE configauth_username = 'admin'");
  for (const char* peer : {"::1", "10.1.2.3", "127.0.0.2"}) {
    TLogonResult r = Logon("admin", "adm-first", peer);
    EXPECT_FALSE(r.Ok) << peer;
    EXPECT_EQ(r.Message, "Logon denied") << peer;
    EXPECT_EQ(Logged(etWarning, std::string("TUniLoginForm.btnLogonClick Warning: Logon denied as nonlocal IP "
                                            "address: ") + peer), 1);
  }
  EXPECT_EQ(Auth("configauth_failed_logon_count", "admin"), "0");
  EXPECT_TRUE(Logon("admin", "adm-first", "127.0.0.1").Ok);
}

TEST_F(LogonTest, FourthFailureSuspendsUntilTheDurationHasPassed) {
  ConfigValue("UPDATE config_authentication SET configauth_max_failed_logon_limit = 3, "
              "configauth_logon_suspended_duration = 15 WHERE configauth_username = 'admin'");
  ASSERT_TRUE(Logon("admin", "adm-first").Ok);  // account set up
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Logon("admin", "wrong").Message, "Unrecognised username or password");
    EXPECT_EQ(Auth("configauth_logon_suspended_timestamp", "admin"), kZeroTime) << i;
  }
  EXPECT_EQ(Logon("admin", "wrong").Message, "Unrecognised username or password");
  EXPECT_EQ(Auth("configauth_failed_logon_count", "admin"), "4");
  EXPECT_NE(Auth("configauth_logon_suspended_timestamp", "admin"), "<null>");
  EXPECT_EQ(Logged(etWarning, "TUniLoginForm.btnLogonClick Warning: Suspending logons for: admin"), 1);

  EXPECT_EQ(Logon("admin", "adm-first").Message, "Logons suspended");
  EXPECT_EQ(Logged(etWarning, "TUniLoginForm.btnLogonClick Warning: Logons suspended for: admin"), 1);
  FClock.Advance(14 * 60000 + 59000);
  EXPECT_EQ(Logon("admin", "adm-first").Message, "Logons suspended");
  FClock.Advance(1000);
  // Success resets both the count and the time stamp.
  EXPECT_TRUE(Logon("admin", "adm-first").Ok);
  EXPECT_EQ(Auth("configauth_failed_logon_count", "admin"), "0");
  EXPECT_EQ(Auth("configauth_logon_suspended_timestamp", "admin"), kZeroTime);
}

TEST_F(LogonTest, SimultaneousWrongPasswordsGetExactlyTheChecksOfConsecutiveOnes) {
  ConfigValue("UPDATE config_authentication SET configauth_max_failed_logon_limit = 3, "
              "configauth_logon_suspended_duration = 15 WHERE configauth_username = 'admin'");
  ASSERT_TRUE(Logon("admin", "adm-first").Ok);  // account set up
  constexpr int kAttempts = 40;
  // Each attempt on its own connection, as each browser session has its own.
  std::vector<std::unique_ptr<pqxx::connection>> conns;
  for (int i = 0; i < kAttempts; ++i) conns.push_back(std::make_unique<pqxx::connection>("dbname=" + FConfigDB));
  std::vector<std::string> messages(kAttempts);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i)
    threads.emplace_back([&, i] {
      TLmrConfigDatabaseHandler store(*conns[i], *conns[i]);
      ++ready;
      while (ready < kAttempts) std::this_thread::yield();
      messages[i] = LogonUser(store, "admin", "wrong", "127.0.0.1", FClock).Message;
    });
  for (auto& t : threads) t.join();
  // Limit 3: three failures, the fourth starts the suspension, every later attempt is refused unchecked.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Unrecognised username or password"), 4);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Logons suspended"), kAttempts - 4);
  EXPECT_EQ(Logged(etInformation, "TUniLoginForm.btnLogonClick Warning: Unrecognised username or password: admin"), 4);
  EXPECT_EQ(Logged(etWarning, "TUniLoginForm.btnLogonClick Warning: Suspending logons for: admin"), 1);
  EXPECT_EQ(Auth("configauth_failed_logon_count", "admin"), "4");
}

TEST_F(LogonTest, ZeroTimestampOrZeroDurationNeverSuspends) {
  ConfigValue("UPDATE config_authentication SET configauth_logon_suspended_duration = 0, "
              "configauth_max_failed_logon_limit = 0 WHERE configauth_username = 'admin'");
  EXPECT_EQ(Logon("admin", "wrong").Message, "Unrecognised username or password");
  EXPECT_NE(Auth("configauth_logon_suspended_timestamp", "admin"), "<null>");
  EXPECT_TRUE(Logon("admin", "adm-first").Ok);  // duration 0
  ConfigValue("UPDATE config_authentication SET configauth_logon_suspended_duration = 15, "
              "configauth_logon_suspended_timestamp = NULL WHERE configauth_username = 'admin'");
  EXPECT_TRUE(Logon("admin", "adm-first").Ok);  // no time stamp
}
