#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "FakeCommandRunner.h"
#include "InstanceLock.h"
#include "ProcessTable.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

using namespace lmr::platform;

TEST(ProcessTable, ListsOwnProcessWithPathAndOwner) {
  auto list = SystemProcessTable().List();
  auto self = std::find_if(list.begin(), list.end(), [](const TProcessEntry& p) { return p.Pid == getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->Name, "platform_tests");
  EXPECT_EQ(self->ExePath, ExecutablePath());
  EXPECT_EQ(self->Uid, getuid());
  std::string user, domain;
  EXPECT_TRUE(SystemProcessTable().ProcessOwner(getpid(), user, domain));
  EXPECT_FALSE(user.empty());
  EXPECT_FALSE(SystemProcessTable().ProcessOwner(-5, user, domain));
}

TEST(ProcessTable, LineageAndAgeOfARealChild) {
  IProcessTable& table = SystemProcessTable();
  EXPECT_EQ(table.CurrentPid(), getpid());
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    close(gate[1]);
    (void)!read(gate[0], &c, 1);
    _exit(0);
  }
  close(gate[0]);
  EXPECT_EQ(table.ParentPid(child), getpid());
  EXPECT_EQ(table.ParentPid(getpid()), getppid());
  const auto children = table.ChildPids(getpid());
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  EXPECT_TRUE(table.CanOpen(child));
  // Start ticks have the clock-tick resolution and the boot time whole seconds.
  const int64_t created = table.CreationTimeUtcMs(child);
  EXPECT_GT(created, before - 2000);
  EXPECT_LT(created, before + 60 * 60 * 1000);
  close(gate[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(table.CanOpen(child));
  EXPECT_EQ(table.ParentPid(child), 0);
  EXPECT_EQ(table.CreationTimeUtcMs(child), 0);
  EXPECT_FALSE(table.CanOpen(-1));
  EXPECT_TRUE(table.ChildPids(0).empty());
}

TEST(InstanceLock, HeldByAnotherProcessUntilItEnds) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lmr-instance-" + std::to_string(getpid()) + ".lock")).string();
  int ready[2], gate[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TInstanceLockResult r;
    std::string e;
    auto held = SystemInstanceLocks().Acquire(path, r, e);
    char c = held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(gate[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  TInstanceLockResult result = TInstanceLockResult::Acquired;
  std::string error;
  EXPECT_EQ(SystemInstanceLocks().Acquire(path, result, error), nullptr);
  EXPECT_EQ(result, TInstanceLockResult::AlreadyHeld);
  EXPECT_NE(error.find(path), std::string::npos);
  (void)!write(gate[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  auto mine = SystemInstanceLocks().Acquire(path, result, error);
  EXPECT_NE(mine, nullptr);
  EXPECT_EQ(result, TInstanceLockResult::Acquired);
  EXPECT_EQ(SystemInstanceLocks().Acquire("/nonexistent-folder/x.lock", result, error), nullptr);
  EXPECT_EQ(result, TInstanceLockResult::Failed);
  for (int fd : {ready[0], ready[1], gate[0], gate[1]}) close(fd);
  std::filesystem::remove(path);
}

TEST(SystemInfo, GroupsOfLocalAccounts) {
  const auto root = SystemInfo().UserGroupNames("root");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.front(), "root");
  EXPECT_TRUE(SystemInfo().UserGroupNames("no-such-user-here").empty());
  EXPECT_TRUE(SystemInfo().UserGroupNames("").empty());
  int major = 0, minor = 0;
  ASSERT_TRUE(SystemInfo().OSVersionNumbers(major, minor));
  EXPECT_EQ(major, 10);
  EXPECT_EQ(minor, 0);
}

TEST(SystemInfo, MachineSIDForm) {
  if (!std::filesystem::exists("/etc/machine-id")) GTEST_SKIP() << "no machine-id";
  std::string sid;
  try {
    sid = SystemInfo().MachineSID();
  } catch (const std::exception&) {
    GTEST_SKIP() << "machine-id empty";
  }
  ASSERT_EQ(sid.rfind("S-1-5-21-", 0), 0u) << sid;
  std::istringstream rest(sid.substr(9));
  int parts = 0;
  for (std::string part; std::getline(rest, part, '-'); ++parts)
    EXPECT_TRUE(!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) << sid;
  EXPECT_EQ(parts, 3) << sid;
  EXPECT_EQ(sid, SystemInfo().MachineSID());
}

TEST(VersionInfo, OwnBinaryAndPackageVersion) {
  lmr::platform::testing::TFakeCommandRunner runner;
  TLinuxVersionInfo info(runner);
  TVersionStrings v;
  ASSERT_TRUE(info.FileVersionStrings(ExecutablePath(), v));
  EXPECT_EQ(v.FileVersion, BuildVersionText());
  EXPECT_EQ(v.ProductName, "Lumarel");
  EXPECT_EQ(v.LegalCopyright, "Copyright (C) 2026 Lumarel");
  EXPECT_TRUE(runner.FCalls.empty());

  runner.Answer("dpkg-query --search -- /bin/sh", "dash: /bin/sh\n");
  runner.Answer("dpkg-query --show --showformat=${Version} -- dash", "0.5.12-2");
  std::string sh = std::filesystem::weakly_canonical("/bin/sh").string();
  runner.Answer("dpkg-query --search -- " + sh, "dash: " + sh + "\n");
  ASSERT_TRUE(info.FileVersionStrings("/bin/sh", v));
  EXPECT_EQ(v.ProductName, "dash");
  EXPECT_EQ(v.FileVersion, "0.5.12-2");
  EXPECT_EQ(v.ProductVersion, "0.5.12-2");
  size_t calls = runner.FCalls.size();
  ASSERT_TRUE(info.FileVersionStrings("/bin/sh", v));  // cached
  EXPECT_EQ(runner.FCalls.size(), calls);
  EXPECT_FALSE(info.FileVersionStrings("/no/such/file", v));

  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_TRUE(info.AppVersion(a, b, c, d));
  EXPECT_EQ(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d),
            BuildVersionText());
}

TEST(SpecialFolders, FromEnvironment) {
  setenv("LMR_COMMON_APPDATA", "/tmp/common", 1);
  setenv("XDG_DATA_HOME", "/tmp/userdata", 1);
  EXPECT_EQ(CommonAppDataFolder(), "/tmp/common");
  EXPECT_EQ(UserDataFolder(), "/tmp/userdata");
  unsetenv("LMR_COMMON_APPDATA");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(CommonAppDataFolder(), "/var/lib");
  EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share");
}
