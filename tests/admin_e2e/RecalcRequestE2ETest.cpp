// The alert recalculation request of the administration application, honoured and reset by the
// LmrDBService process in its next cycle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ConfigServer.h"
#include "LmrDateConvLib.h"
#include "ServiceFlags.h"

extern char** environ;

using namespace lmr;
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Polls until the condition holds or the time is up (the program runs on real time).
template <typename F>
bool WaitUntil(F condition, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    try {
      if (condition()) return true;
    } catch (...) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

class RecalcRequestE2ETest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    std::random_device rd;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    FConfigDB = "lmrcfg_adm_" + tag;
    FLogDB = "lmrlog_adm_" + tag;
    FRoot = fs::temp_directory_path() / ("lmr_adm_e2e_" + tag);
    FBin = FRoot / "bin";
    fs::create_directories(FBin);
    for (const auto& entry : fs::directory_iterator(LMR_BIN_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name == "LmrDBService" || entry.path().extension() == ".sql")
        fs::copy_file(entry.path(), FBin / name, fs::copy_options::overwrite_existing);
    }
    std::ofstream(FBin / "ServerConfig.json")
        << R"({"ConfigDBName":")" << FConfigDB << R"(","LogDBName":")" << FLogDB << R"(","DBUString":")"
        << Env("PGUSER") << R"(","DBPString":")" << Env("PGPASSWORD") << R"("})";
  }
  void TearDown() override {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FConfigDB.empty()) return;
    try {
      pqxx::connection admin("dbname=postgres");
      pqxx::nontransaction tx(admin);
      for (const auto& db : {FConfigDB, FLogDB}) tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(db) + " WITH (FORCE)");
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }

  void StartDBService() {
    const std::string path = (FBin / "LmrDBService").string();
    const std::string log = (FRoot / "LmrDBService.log").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("LMR_COMMON_APPDATA=", 0) != 0) env.emplace_back(*e);
    env.push_back("LMR_COMMON_APPDATA=" + (FRoot / "appdata").string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&FPid, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  pqxx::result Sql(const std::string& db, const std::string& sql) {
    pqxx::connection c("dbname=" + db);
    pqxx::work tx(c);
    pqxx::result r = tx.exec(sql);
    tx.commit();
    return r;
  }
  std::string Log() {
    std::ifstream in(FRoot / "LmrDBService.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Flag() {
    return Sql(FConfigDB, "SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                          "'DBServiceRecalcAlerts'")[0][0]
        .as<std::string>();
  }

  std::string FConfigDB, FLogDB;
  fs::path FRoot, FBin;
  pid_t FPid = 0;
};

TEST_F(RecalcRequestE2ETest, ConfirmedAlertRecalculationIsHonouredAndReset) {
  StartDBService();
  // The database service creates both databases.
  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts")[0][0].as<int>() >= 0; }, 90))
      << Log();
  ASSERT_TRUE(WaitUntil([&] { return Flag() == "False"; }, 30)) << Log();
  Sql(FLogDB, "INSERT INTO log_dex_alerts (uxalog_alert_name, uxalog_alert_timestamp) VALUES "
              "('adm-old', '2024-02-15 11:00:00'), ('adm-kept', '2024-02-15 09:00:00')");

  // Yes to the confirmation: the date, then the flag.
  pqxx::connection conn("dbname=" + FConfigDB);
  TConfigServer configServer(conn);
  std::string message;
  ASSERT_TRUE(SetOneShotRequest(configServer, TOneShotRequest::RecalcAlerts, EncodeDateTime(2024, 2, 15, 10, 25),
                                message))
      << message;
  EXPECT_EQ(Flag(), "True");

  ASSERT_TRUE(WaitUntil([&] { return Flag() == "False"; }, 120)) << Log();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'adm-old'")[0][0].as<int>() ==
               0;
      },
      30))
      << Log();
  EXPECT_EQ(Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'adm-kept'")[0][0].as<int>(), 1);
}

}  // namespace
