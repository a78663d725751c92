// LmrWebService and LmrDBService run as processes against the throwaway cluster: events posted
// over HTTP are stored in log_dex_events once each, with exactly the values sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"

extern char** environ;

using namespace lmr;
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Polls until the condition holds or the time is up (the programs run on real time).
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

class UploadE2ETest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    std::random_device rd;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    FConfigDB = "lmrcfg_e2e_" + tag;
    FLogDB = "lmrlog_e2e_" + tag;
    FRoot = fs::temp_directory_path() / ("lmr_e2e_" + tag);
    FBin = FRoot / "bin";
    fs::create_directories(FBin);
    // The programs read ServerConfig.json and the scripts beside themselves.
    for (const auto& entry : fs::directory_iterator(LMR_BIN_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name == "LmrDBService" || name == "LmrWebService" || entry.path().extension() == ".sql")
        fs::copy_file(entry.path(), FBin / name, fs::copy_options::overwrite_existing);
    }
    std::ofstream(FBin / "ServerConfig.json")
        << R"({"ConfigDBName":")" << FConfigDB << R"(","LogDBName":")" << FLogDB << R"(","DBUString":")"
        << Env("PGUSER") << R"(","DBPString":")" << Env("PGPASSWORD") << R"("})";
  }
  void TearDown() override {
    for (pid_t pid : FPids) ::kill(pid, SIGKILL);
    for (pid_t pid : FPids) ::waitpid(pid, nullptr, 0);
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

  pid_t Start(const std::string& program) {
    const std::string path = (FBin / program).string();
    const std::string log = (FRoot / (program + ".log")).string();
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
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << path;
    FPids.push_back(pid);
    return pid;
  }
  // Sends SIGTERM and returns the exit code.
  int Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    FPids.erase(std::remove(FPids.begin(), FPids.end(), pid), FPids.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pqxx::result Sql(const std::string& db, const std::string& sql) {
    pqxx::connection c("dbname=" + db);
    pqxx::work tx(c);
    pqxx::result r = tx.exec(sql);
    tx.commit();
    return r;
  }
  std::string Log(const std::string& program) {
    std::ifstream in(FRoot / (program + ".log"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string FConfigDB, FLogDB;
  fs::path FRoot, FBin;
  std::vector<pid_t> FPids;
};

TEST_F(UploadE2ETest, PostedEventsAreStoredOnceWithTheValuesSent) {
  const pid_t db = Start("LmrDBService");
  // Only the database service creates the databases.
  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_events")[0][0].as<int>() == 0; }, 60))
      << Log("LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return !Sql(FConfigDB, "SELECT 1 FROM config_endpoint").empty(); }, 30));
  const int port = FreePort();
  Sql(FConfigDB, "UPDATE config_endpoint SET configep_prop_value = 'http://127.0.0.1:" + std::to_string(port) +
                     "' WHERE configep_prop_name = 'LmrWebServiceURL'");
  Sql(FConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '1' "
                 "WHERE configsvr_prop_name = 'WebServiceStagingFileInterval'");
  const pid_t web = Start("LmrWebService");

  const std::string title = "it's C:\\tmp\\ \"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80";
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  constexpr int kEvents = 5;
  std::vector<std::string> bodies;
  for (int i = 0; i < kEvents; ++i) {
    TLmrEvent e;
    e.FEventType = "ActiveTime";
    e.FEpochTimestamp = 1700000000000LL + i;
    e.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20 + i, 0);
    e.FLocalEventTime = e.FEventTime;
    e.FComputerName = "pc1";
    e.FUsername = "anna";
    e.FExeName = "excel.exe";
    e.FWindowTitle = title;
    e.FActiveTime = 10 + i;
    e.SetPrivacy(all);
    std::string body = e.ToJSON();
    if (i == kEvents - 1) {  // a client that sends NaN
      const std::string key = "\"ActiveTime\":";
      const size_t at = body.find(key);
      ASSERT_NE(at, std::string::npos) << body;
      const size_t end = body.find_first_of(",}", at + key.size());
      body.replace(at + key.size(), end - at - key.size(), "\"NaN\"");
    }
    bodies.push_back(body);
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        platform::THttpClientRequest r;
        r.Method = "POST";
        r.Url = "http://127.0.0.1:" + std::to_string(port) + "/";
        r.Query = {{"LmrDataFile", "DataOutput-0.json"}};
        r.Body = bodies[0];
        return platform::HttpRequest(r).Status == 200;
      },
      60))
      << Log("LmrWebService");
  for (int i = 1; i < kEvents; ++i) {
    platform::THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(port) + "/";
    r.Query = {{"LmrDataFile", "DataOutput-" + std::to_string(i) + ".json"}};
    r.Body = bodies[i];
    auto reply = platform::HttpRequest(r);
    ASSERT_EQ(reply.Status, 200) << reply.Error;
    EXPECT_EQ(reply.Reason, "OK");
  }

  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_events")[0][0].as<int>() >= kEvents; },
                        60))
      << Log("LmrDBService");
  EXPECT_EQ(Stop(web), 0);
  EXPECT_EQ(Stop(db), 0);

  pqxx::result rows = Sql(FLogDB,
                          "SELECT lfue_epoch_timestamp, lfue_window_title, lfue_computer_name, lfue_active_time "
                          "FROM log_dex_events ORDER BY lfue_epoch_timestamp");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kEvents));  // each once
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(rows[i][0].as<int64_t>(), 1700000000000LL + i);
    EXPECT_EQ(rows[i][1].as<std::string>(), title);
    EXPECT_EQ(rows[i][2].as<std::string>(), "pc1");
    EXPECT_FLOAT_EQ(rows[i][3].as<float>(), i == kEvents - 1 ? 0.0f : 10.0f + i);
  }
}

}  // namespace
