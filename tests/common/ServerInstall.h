#pragma once
// What the end-to-end tests share: the server programs installed in a folder of their own with a
// ServerConfig.json for a throwaway pair of databases, programs started as processes, and polling
// (the programs run on real time).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <map>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FreePort.h"
#include "ServerDBTest.h"

extern char** environ;

namespace lmr::e2e {

inline std::string Env(const char* name) { return testdb::EnvText(name); }

using platform::testing::FreeLoopbackPort;

// Polls until the condition holds or the time is up; a condition that throws counts as not yet.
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

// Real time passing, for programs that ignore changes closer together than that.
inline void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Something accepts connections on the loopback port.
inline bool Listening(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The end of a text (for failure messages), "..." in front when cut.
inline std::string LastChars(const std::string& text, size_t max) {
  return text.size() > max ? "..." + text.substr(text.size() - max) : text;
}

// One statement in its own transaction on the throwaway cluster (PGHOST, PGPORT, ...).
inline pqxx::result Sql(const std::string& db, const std::string& sql) { return testdb::ExecIn(db, sql); }

// The endpoint settings as the agents read them from their own file; numbers and true/false bare.
inline std::string EndpointJSON(const std::map<std::string, std::string>& endpoint, std::string json = "{") {
  for (const auto& [name, value] : endpoint) {
    const bool bare = std::isdigit(static_cast<unsigned char>(value[0])) || value == "true" || value == "false";
    json += (json.size() > 1 ? ",\"" : "\"") + name + "\":" + (bare ? value : "\"" + value + "\"");
  }
  return json + "}";
}

// Names a configuration and a log database and a temporary root folder after a random tag; the
// databases are created by LmrDBService itself and dropped again by DropDatabases.
struct TServerInstall {
  std::string ConfigDB, LogDB;
  std::filesystem::path Root;

  void Name(const std::string& kind) {
    testdb::TServerDatabases dbs;
    dbs.Name("lmrcfg_" + kind + "_", "lmrlog_" + kind + "_");
    ConfigDB = dbs.Config;
    LogDB = dbs.Log;
    Root = std::filesystem::temp_directory_path() / ("lmr_" + kind + "_e2e_" + dbs.Tag);
  }
  // Copies the programs, the SQL scripts and the shipped report templates from LMR_BIN_DIR into
  // folder, with the ServerConfig.json the programs read beside themselves.
  void Install(const std::filesystem::path& folder, std::initializer_list<const char*> programs) const {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path reports = fs::path(LMR_BIN_DIR) / "Reports";
    if (fs::is_directory(reports)) fs::copy(reports, folder / "Reports", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(LMR_BIN_DIR)) {
      const std::string name = entry.path().filename().string();
      bool wanted = entry.path().extension() == ".sql";
      for (const char* p : programs) wanted = wanted || name == p;
      if (wanted) fs::copy_file(entry.path(), folder / name, fs::copy_options::overwrite_existing);
    }
    std::ofstream(folder / "ServerConfig.json") << testdb::TServerDatabases{ConfigDB, LogDB, ""}.ServerConfig();
  }
  void DropDatabases() const { testdb::TServerDatabases{ConfigDB, LogDB, ""}.Drop(); }

  // Sets a property of the configuration database's endpoint ("config_endpoint", "configep") or
  // server ("config_server", "configsvr") table and enables it; the name is matched regardless of
  // case. Returns the rows changed.
  size_t SetProperty(const std::string& table, const std::string& prefix, const std::string& name,
                     const std::string& value) const {
    pqxx::connection c("dbname=" + ConfigDB);
    pqxx::work tx(c);
    pqxx::result r = tx.exec_params("UPDATE " + table + " SET " + prefix + "_enabled = true, " + prefix +
                                        "_prop_value = $2 WHERE lower(" + prefix + "_prop_name) = lower($1)",
                                    name, value);
    tx.commit();
    return r.affected_rows();
  }
  size_t SetEndpoint(const std::string& name, const std::string& value) const {
    return SetProperty("config_endpoint", "configep", name, value);
  }
  size_t SetServer(const std::string& name, const std::string& value) const {
    return SetProperty("config_server", "configsvr", name, value);
  }
};

// Starts a program with its standard error in log, standard output discarded and its data folder
// (LMR_COMMON_APPDATA) set; throws when it cannot be started.
inline pid_t SpawnProgram(const std::string& path, const std::string& log, const std::string& appdata) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LMR_COMMON_APPDATA=", 0) != 0) env.emplace_back(*e);
  env.push_back("LMR_COMMON_APPDATA=" + appdata);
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
  if (rc != 0) throw std::runtime_error("cannot start " + path);
  return pid;
}

// The server programs installed for each test in a folder of its own and run as processes; what is
// still running at the end is killed, the databases dropped and the folder removed.
class TServerProgramsTest : public ::testing::Test {
protected:
  // From SetUp: names the databases and installs the programs (skipped without the throwaway server).
  void SetUpPrograms(const std::string& kind, std::initializer_list<const char*> programs) {
    if (Env("PGPORT").empty()) GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    FInstall.Name(kind);
    FInstall.Install(FInstall.Root / "bin", programs);
  }
  void TearDown() override {
    StopPrograms();
    FInstall.DropDatabases();
    RemoveFiles();
  }
  void StopPrograms() {
    for (pid_t pid : FPids) ::kill(pid, SIGKILL);
    for (pid_t pid : FPids) ::waitpid(pid, nullptr, 0);
    FPids.clear();
  }
  void RemoveFiles() {
    std::error_code ec;
    if (!FInstall.Root.empty()) std::filesystem::remove_all(FInstall.Root, ec);
  }

  // An installed program with its standard error in <name>.log beside the folder.
  pid_t Start(const std::string& program) {
    const pid_t pid = SpawnProgram((FInstall.Root / "bin" / program).string(),
                                   (FInstall.Root / (program + ".log")).string(), (FInstall.Root / "appdata").string());
    FPids.push_back(pid);
    return pid;
  }
  // Sends the signal and returns the exit code (128 + signal for one that ended it).
  int Stop(pid_t pid, int signal = SIGTERM) {
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    FPids.erase(std::remove(FPids.begin(), FPids.end(), pid), FPids.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The end of a program's log, for failure messages.
  std::string Log(const std::string& program) { return LastChars(ReadText(FInstall.Root / (program + ".log")), 8000); }

  TServerInstall FInstall;
  std::vector<pid_t> FPids;
};

}  // namespace lmr::e2e
