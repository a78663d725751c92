#include "ProcessLauncher.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlatformFixtureDir.h"

namespace lmr::platform {
namespace {

TUserSession OwnSession() {
  TUserSession s;
  s.Number = 1;
  s.Id = "console";
  s.Uid = getuid();
  s.Gid = getgid();
  s.Display = ":7";
  s.Type = "x11";
  return s;
}

std::string ReadProcFile(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string FindSleep() {
  for (const char* p : {"/usr/bin/sleep", "/bin/sleep"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

// Makes this test process the reaper of detached grandchildren, so they can be waited for.
class ProcessLauncherTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_F(ProcessLauncherTest, StartsADetachedProgramAsTheSessionUserAndFindsItByPath) {
  const std::string sleepPath = FindSleep();
  ASSERT_FALSE(sleepPath.empty());
  tests::TFixtureDir dir;
  const TLaunchResult r = SystemProcessLauncher().LaunchAsSessionUser(OwnSession(), sleepPath, {"30"}, dir.Path(), false);
  ASSERT_GT(r.Pid, 0) << r.ErrorText;
  EXPECT_EQ(r.ErrorText, "");

  // Found by its executable path, running in the working folder with the session's environment.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(r.Pid) + "/exe"),
            std::filesystem::canonical(sleepPath));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(r.Pid) + "/cwd"),
            std::filesystem::canonical(dir.Path()));
  const std::string env = ReadProcFile(r.Pid, "environ");
  passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_NE(env.find(std::string("HOME=") + pw->pw_dir + '\0'), std::string::npos);
  EXPECT_NE(env.find(std::string("USER=") + pw->pw_name + '\0'), std::string::npos);
  EXPECT_NE(env.find(std::string("DISPLAY=:7") + '\0'), std::string::npos);
  EXPECT_EQ(env.find("XDG_SESSION_ID="), std::string::npos);  // the console session has no logind id
  const std::string cmdline = ReadProcFile(r.Pid, "cmdline");
  EXPECT_EQ(cmdline, sleepPath + '\0' + "30" + '\0');
  EXPECT_NE(getsid(r.Pid), getsid(0));  // a process session of its own

  ASSERT_EQ(kill(r.Pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(r.Pid, &status, 0), r.Pid);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(ProcessLauncherTest, SwitchesToAnotherUserWhenRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  passwd* pw = getpwnam("nobody");
  if (!pw) GTEST_SKIP() << "no user nobody";
  TUserSession s = OwnSession();
  s.Uid = pw->pw_uid;
  s.Gid = pw->pw_gid;
  const TLaunchResult r = SystemProcessLauncher().LaunchAsSessionUser(s, FindSleep(), {"30"}, "/", false);
  ASSERT_GT(r.Pid, 0) << r.ErrorText;
  const std::string status = ReadProcFile(r.Pid, "status");
  const std::string uid = std::to_string(pw->pw_uid);
  EXPECT_NE(status.find("Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid), std::string::npos) << status;
  EXPECT_NE(ReadProcFile(r.Pid, "environ").find(std::string("USER=nobody") + '\0'), std::string::npos);
  ASSERT_EQ(kill(r.Pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(r.Pid, nullptr, 0), r.Pid);
}

TEST_F(ProcessLauncherTest, WaitsForTheExitCodeAndPassesArgumentsUnsplit) {
  struct TCase {
    std::string Program;
    std::vector<std::string> Args;
    int ExitCode;
  };
  const TCase cases[] = {
      {"/usr/bin/test", {"a b; echo x", "=", "a b; echo x"}, 0},
      {"/usr/bin/test", {"a b", "=", "a"}, 1},
      {"/bin/false", {}, 1},
  };
  for (const auto& c : cases) {
    const TLaunchResult r = SystemProcessLauncher().LaunchAsSessionUser(OwnSession(), c.Program, c.Args, "/", true);
    EXPECT_GT(r.Pid, 0) << r.ErrorText;
    EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Program;
  }
}

TEST_F(ProcessLauncherTest, FailuresGivePidZeroAndTheReason) {
  for (bool wait : {false, true}) {
    const TLaunchResult r = SystemProcessLauncher().LaunchAsSessionUser(OwnSession(), "/nonexistent/Lmrup", {}, "/", wait);
    EXPECT_EQ(r.Pid, 0);
    EXPECT_EQ(r.Error, ENOENT);
    EXPECT_EQ(r.ErrorText, "execve: No such file or directory");
  }
  const TLaunchResult badDir =
      SystemProcessLauncher().LaunchAsSessionUser(OwnSession(), "/bin/true", {}, "/nonexistent/folder", false);
  EXPECT_EQ(badDir.Pid, 0);
  EXPECT_EQ(badDir.ErrorText, "chdir: No such file or directory");

  TUserSession nobody = OwnSession();
  nobody.Uid = 4000000000u;
  const TLaunchResult unknown = SystemProcessLauncher().LaunchAsSessionUser(nobody, "/bin/true", {}, "/", false);
  EXPECT_EQ(unknown.Pid, 0);
  EXPECT_EQ(unknown.ErrorText, "getpwuid: no user with uid 4000000000");
}

}  // namespace
}  // namespace lmr::platform
