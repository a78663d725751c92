#pragma once
// Runs LmrServerConfigurator as a process from a program folder of its own, with the common
// application data in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRunner.h"

namespace lmr::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline unsigned FileMode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::string& text, const std::string& line) {
  for (const auto& l : Lines(text))
    if (l == line) return true;
  return false;
}

class TConfiguratorProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("lmr_cfg_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    FProgram = FDir / "prog";
    FAppData = FDir / "appdata";
    FRoot = FDir / "root";
    FGrafana = FDir / "grafana";
    fs::create_directories(FProgram);
    fs::create_directories(FAppData);
    fs::copy_file(LMR_CONFIGURATOR_EXE, FProgram / "LmrServerConfigurator");
    for (const char* t : {"AgentInstallTemplate.sh", "AgentUnInstallTemplate.sh"})
      fs::copy_file(fs::path(LMR_INSTALL_DIR) / t, FProgram / t);
    setenv("LMR_COMMON_APPDATA", FAppData.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(FDir); }

  void WriteServerConfig(const std::string& configDB, const std::string& user, const std::string& password) {
    WriteFile(FProgram / "ServerConfig.json", "{\"ConfigDBName\":\"" + configDB +
                                                  "\",\"LogDBName\":\"LmrLogDatabase\",\"DBUString\":\"" + user +
                                                  "\",\"DBPString\":\"" + password + "\",\"DebugEnabled\":false}");
  }

  platform::TCommandResult Run(std::vector<std::string> params) {
    params.insert(params.begin(), (FProgram / "LmrServerConfigurator").string());
    platform::TCommandResult r = platform::SystemCommandRunner().Run(params, FDir.string(), 60000);
    EXPECT_TRUE(r.Started) << r.Error;
    return r;
  }

  fs::path FDir, FProgram, FAppData, FRoot, FGrafana;
};

}  // namespace lmr::testing
