#include <openssl/sha.h>

#include <thread>
#include <vector>

#include "ConfigTablesTestDB.h"
#include "LmrConfigDatabaseHandler.h"

using namespace lmr;

namespace {

std::string Sha256Hex(const std::string& text) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  char out[2 * SHA256_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

class LogonStoreDBTest : public testdb::TConfigTablesTest {
protected:
  std::string Row(const std::string& user) {
    pqxx::work tx(*FConn2);
    pqxx::result r = tx.exec_params(
        "SELECT coalesce(configauth_entry_id, '<null>') || '|' || coalesce(configauth_password, '<null>') "
        "FROM config_authentication WHERE configauth_username = $1",
        user);
    tx.commit();
    return r.empty() ? "<no row>" : r[0][0].c_str();
  }
};

}  // namespace

TEST_F(LogonStoreDBTest, FirstLogonWithTheInitialPasswordSetsUpTheAccount) {
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  EXPECT_EQ(h.InitialAdminPassword, "tervanpik");
  EXPECT_EQ(h.InitialSuperPassword, "bramwelty");
  h.InitialAdminPassword = "First-Admin-Pw";  // from the bootstrap settings
  std::string hash;

  // A wrong first password fails, tells the caller the account exists, and changes nothing.
  EXPECT_FALSE(h.CheckUserPassword("admin", "tervanpik", hash));
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(Row("admin"), "|");

  EXPECT_TRUE(h.CheckUserPassword("admin", "First-Admin-Pw", hash));
  const std::string entry = h.GetEntryID("admin");
  ASSERT_EQ(entry.size(), 38u);
  EXPECT_EQ(hash, Sha256Hex(entry + "First-Admin-Pw" + entry));
  EXPECT_EQ(Row("admin"), entry + "|" + hash);

  // Later logons are checked against the stored hash; the initial password plays no part any more.
  h.InitialAdminPassword = "something-else";
  std::string again;
  EXPECT_TRUE(h.CheckUserPassword("admin", "First-Admin-Pw", again));
  EXPECT_EQ(again, hash);
  EXPECT_FALSE(h.CheckUserPassword("admin", "something-else", again));
  EXPECT_EQ(again, Sha256Hex(entry + "something-else" + entry));
  EXPECT_EQ(Row("admin"), entry + "|" + hash);
  EXPECT_EQ(h.GetAdminPW(), hash);
  EXPECT_EQ(Row("super"), "|");
}

TEST_F(LogonStoreDBTest, UnknownAccountsGiveAnEmptyHash) {
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  Sql("DELETE FROM config_authentication WHERE configauth_username = 'super'");
  for (const char* user : {"Admin", "bob", "admin' OR '1'='1", "super"}) {
    std::string hash = "x";
    const char* pw = std::string(user) == "super" ? "bramwelty" : "tervanpik";
    EXPECT_FALSE(h.CheckUserPassword(user, pw, hash)) << user;
    EXPECT_EQ(hash, "") << user;
  }
  EXPECT_EQ(Row("admin"), "|");
  EXPECT_EQ(h.GetEntryID("admin' OR '1'='1"), "");
}

TEST_F(LogonStoreDBTest, EmptyInitialPasswordNeverOpensTheAccount) {
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  h.InitialSuperPassword = "";
  std::string hash;
  EXPECT_FALSE(h.CheckUserPassword("super", "", hash));
  EXPECT_EQ(Row("super"), "|");
}

TEST_F(LogonStoreDBTest, SetUserPasswordKeepsTheEntryIDAndHashesUtf8) {
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  EXPECT_TRUE(h.SetUserPassword("super", "caf\xC3\xA9"));  // no entry ID yet: one is made
  const std::string entry = h.GetEntryID("super");
  ASSERT_EQ(entry.size(), 38u);
  EXPECT_EQ(Row("super"), entry + "|" + Sha256Hex(entry + "caf\xC3\xA9" + entry));
  std::string hash;
  EXPECT_FALSE(h.CheckUserPassword("super", "caf\xC3\xA8", hash));  // è is not é
  EXPECT_TRUE(h.CheckUserPassword("super", "caf\xC3\xA9", hash));

  EXPECT_TRUE(h.SetUserPassword("super", "n3w"));
  EXPECT_EQ(h.GetEntryID("super"), entry);
  EXPECT_TRUE(h.SetUserPassword("super", "caf\xC3\xA9"));
  EXPECT_EQ(h.GetSuperPW(), Sha256Hex(entry + "caf\xC3\xA9" + entry));

  // The stored hash is compared ignoring letter case.
  Sql("UPDATE config_authentication SET configauth_password = upper(configauth_password) "
      "WHERE configauth_username = 'super'");
  EXPECT_TRUE(h.CheckUserPassword("super", "caf\xC3\xA9", hash));

  EXPECT_FALSE(h.SetUserPassword("nobody", "x"));
  EXPECT_EQ(Logged(etError, "SetUserPassword Error: "), 1);
}

TEST_F(LogonStoreDBTest, CountersFlagsAndSuspension) {
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  EXPECT_EQ(h.GetMaxFailedLogonLimit("admin"), 5);
  EXPECT_EQ(h.GetLogonSuspendedDuration("admin"), 15);
  EXPECT_EQ(h.GetLogonSuspendedTimestamp("admin"), 0);
  EXPECT_FALSE(h.GetLocalLogonsOnlyFlag("admin"));
  EXPECT_EQ(h.SetLocalLogonsOnly("admin", true), 1);
  EXPECT_TRUE(h.GetLocalLogonsOnlyFlag("admin"));

  const TDateTime t = EncodeDateTime(2024, 8, 9, 10, 11, 12);
  EXPECT_EQ(h.SetLogonSuspendedTimestamp("admin", t), 1);
  EXPECT_NEAR(h.GetLogonSuspendedTimestamp("admin"), t, 1e-9);

  EXPECT_EQ(h.IncrementAndGetFailedLogonCount("admin"), 1);
  EXPECT_EQ(h.IncrementAndGetFailedLogonCount("admin"), 2);
  EXPECT_EQ(h.SetFailedLogonCount("admin", 0), 1);
  EXPECT_EQ(h.IncrementAndGetFailedLogonCount("admin"), 1);

  // No row: nothing read, nothing changed.
  EXPECT_EQ(h.IncrementAndGetFailedLogonCount("nobody"), 0);
  EXPECT_EQ(h.SetFailedLogonCount("nobody", 3), 0);
  EXPECT_EQ(h.GetMaxFailedLogonLimit("nobody"), 0);
  EXPECT_FALSE(h.GetLocalLogonsOnlyFlag("nobody"));

  // A NULL counter counts from 0.
  Sql("ALTER TABLE config_authentication ALTER COLUMN configauth_failed_logon_count DROP NOT NULL;"
      "UPDATE config_authentication SET configauth_failed_logon_count = NULL WHERE configauth_username = 'super'");
  EXPECT_EQ(h.IncrementAndGetFailedLogonCount("super"), 1);
}

TEST_F(LogonStoreDBTest, SimultaneousWrongLogonsAllCount) {
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  std::vector<int> maxSeen(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, i, &maxSeen] {
      pqxx::connection ro("dbname=" + FName), rw("dbname=" + FName);
      TLmrConfigDatabaseHandler h(ro, rw);
      for (int k = 0; k < kEach; ++k) maxSeen[i] = std::max(maxSeen[i], h.IncrementAndGetFailedLogonCount("admin"));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(Value("SELECT configauth_failed_logon_count FROM config_authentication WHERE configauth_username = 'admin'"),
            std::to_string(kThreads * kEach));
  EXPECT_EQ(*std::max_element(maxSeen.begin(), maxSeen.end()), kThreads * kEach);
}

TEST_F(LogonStoreDBTest, ConcurrentFirstLogonsAgreeOnOneEntryID) {
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  std::vector<int> ok(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, i, &ok] {
      pqxx::connection ro("dbname=" + FName), rw("dbname=" + FName);
      TLmrConfigDatabaseHandler h(ro, rw);
      std::string hash;
      ok[i] = h.CheckUserPassword("admin", "tervanpik", hash) ? 1 : 0;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ok[i], 1) << i;
  TLmrConfigDatabaseHandler h(*FConn, *FConn2);
  const std::string entry = h.GetEntryID("admin");
  EXPECT_EQ(Row("admin"), entry + "|" + Sha256Hex(entry + "tervanpik" + entry));
}
