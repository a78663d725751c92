#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
struct TRun {
  int ExitCode = -1;
  std::string Output;
};

TRun RunLauncher(const std::string& browser) {
  std::string cmd = "env BROWSER='" + browser + "' " LMR_LAUNCHER_BIN " 2>&1";
  TRun r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.Output += buf;
  int st = pclose(p);
  r.ExitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class ConsoleRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("lmr-launcher-" + std::to_string(getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Script(const std::string& name, const std::string& body) {
    fs::path p = FDir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  fs::path FDir;
};
}  // namespace

TEST_F(ConsoleRunnerTest, PassesAddressAndWaitsForTheBrowser) {
  std::string seen = (FDir / "seen").string();
  // The browser writes its argument only after a pause: the launcher must have waited for it.
  std::string browser = Script("browser", "sleep 0.3\necho \"$1\" > " + seen + "\nexit 3\n");
  TRun r = RunLauncher(browser);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Output, "");
  std::ifstream in(seen);
  std::string arg;
  std::getline(in, arg);
  EXPECT_EQ(arg, "http://127.0.0.1:8077");
}

TEST_F(ConsoleRunnerTest, MissingBrowserFailsWithOneLine) {
  TRun r = RunLauncher((FDir / "no-such-browser").string());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Output.find("Cannot start browser"), std::string::npos) << r.Output;
  EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1);
}

#include "ConsoleRunner.h"

TEST_F(ConsoleRunnerTest, HttpsOnlyWhenBothCertificateFilesExist) {
  std::string folder = FDir.string() + "/";
  EXPECT_EQ(lmr::AdminAppAddress(folder, "pc01"), "http://127.0.0.1:8077");  // no settings file
  std::ofstream(FDir / "ServerConfig.json") << R"({"SSLCertFilePath":"site.cer","SSLKeyFilePath":"site.key"})";
  EXPECT_EQ(lmr::AdminAppAddress(folder, "pc01"), "http://127.0.0.1:8077");  // files missing
  std::ofstream(FDir / "site.cer") << "cert";
  EXPECT_EQ(lmr::AdminAppAddress(folder, "pc01"), "http://127.0.0.1:8077");  // key still missing
  std::ofstream(FDir / "site.key") << "key";
  EXPECT_EQ(lmr::AdminAppAddress(folder, "pc01"), "https://127.0.0.1:8077");
  std::ofstream(FDir / "ServerConfig.json") << "{ not json";
  EXPECT_EQ(lmr::AdminAppAddress(folder, "pc01"), "http://127.0.0.1:8077");
}
