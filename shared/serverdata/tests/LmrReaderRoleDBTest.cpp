// The role that user and template SQL logs in as: it reads the log tables and nothing else.
#include <gtest/gtest.h>

#include "FakeSecretProtector.h"
#include "LmrReaderRole.h"
#include "LmrServerJSONConfig.h"
#include "LogDBTestDB.h"

namespace lmr::testdb {
namespace {

class ReaderRoleTest : public TLogDBTest {
protected:
  void SetUp() override {
    TLogDBTest::SetUp();
    if (IsSkipped()) return;
    FSettings.FLogDBName = FName;
    FSettings.FDBUString = EnvText("PGUSER");
    FSettings.FDBPString = EnvText("PGPASSWORD");
  }
  // What a user statement gives on the reader's connection: its first value, or the error.
  std::string Run(TLogReaderConnection& reader, const std::string& sql) {
    try {
      pqxx::read_transaction tx(reader.Conn());
      pqxx::result r = tx.exec_params(sql);
      tx.abort();
      return FirstValueText(r);
    } catch (const std::exception& e) {
      std::string m = e.what();
      return "error: " + m.substr(0, m.find('\n'));
    }
  }
  platform::testing::TFakeSecretProtector FProtector;
  TLmrServerJSONConfig FSettings{FProtector};
};

TEST_F(ReaderRoleTest, ReadsTheLogTablesAndNothingElse) {
  std::string error;
  ASSERT_TRUE(EnsureLogReaderRole(FSettings, *FCheck, error)) << error;
  ASSERT_TRUE(EnsureLogReaderRole(FSettings, *FCheck, error)) << error;  // again at the next start
  {
    pqxx::work tx(*FCheck);
    tx.exec("CREATE TABLE log_later (a int); INSERT INTO log_later VALUES (7)");
    tx.commit();
  }
  TLogReaderConnection reader(FSettings);
  struct {
    std::string Sql, Result;
  } cases[] = {
      {"select count(*) from log_dex_events", "0"},
      {"select a from log_later", "7"},  // tables made after the set-up are readable too
      {"select current_user", "lmr_reader"},
      {"select rolsuper::text from pg_roles where rolname = current_user", "false"},
      {"select * from pg_shadow", "error: ERROR:  permission denied for view pg_shadow"},
      {"select pg_read_file('ServerConfig.json')", "error: ERROR:  permission denied for function pg_read_file"},
      {"select lo_import('/etc/hostname')", "error: ERROR:  permission denied for function lo_import"},
      {"select lo_export(1, '/tmp/lmr-reader-test')", "error: ERROR:  permission denied for function lo_export"},
      {"select lo_from_bytea(0, 'x')", "error: ERROR:  permission denied for function lo_from_bytea"},
      {"select lo_create(0)", "error: ERROR:  permission denied for function lo_create"},
      {"select pg_ls_dir('.')", "error: ERROR:  permission denied for function pg_ls_dir"},
      {"insert into log_later values (8)", "error: ERROR:  cannot execute INSERT in a read-only transaction"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(reader, c.Sql), c.Result) << c.Sql;
  // Writing outside the read-only transaction is refused by the rights themselves.
  pqxx::nontransaction tx(reader.Conn());
  tx.exec("SET default_transaction_read_only = off");
  EXPECT_THROW(tx.exec("INSERT INTO log_later VALUES (9)"), pqxx::insufficient_privilege);
  EXPECT_THROW(tx.exec("CREATE TABLE log_mine (a int)"), pqxx::sql_error);
}

TEST_F(ReaderRoleTest, PasswordIsASettingAndWithoutOneDerivedFromTheDatabasePassword) {
  const std::string derived = LogReaderRolePassword(FSettings);
  EXPECT_EQ(derived.size(), 64u);
  EXPECT_EQ(derived.find(FSettings.FDBPString), std::string::npos);
  FSettings.FDBPString += "x";
  EXPECT_NE(LogReaderRolePassword(FSettings), derived);
  FSettings.FDBReaderPString = "own-pw";
  EXPECT_EQ(LogReaderRolePassword(FSettings), "own-pw");
  // A wrong password gives a clear refusal, not a connection.
  FSettings.FDBReaderUString = "lmr_reader_missing";
  TLogReaderConnection reader(FSettings);
  try {
    reader.Conn();
    ADD_FAILURE() << "connected";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind(kReaderRoleUnavailable, 0), 0u) << e.what();
  }
  // The settings file keeps the password protected, as the other passwords.
  const std::string text = FSettings.ToJSON();
  EXPECT_NE(text.find("\"DBReaderUString\":\"lmr_reader_missing\""), std::string::npos);
  EXPECT_EQ(text.find("own-pw"), std::string::npos);
  TLmrServerJSONConfig back(FProtector);
  std::string error;
  back.FromJSON(text, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.FDBReaderPString, "own-pw");
}

}  // namespace
}  // namespace lmr::testdb
