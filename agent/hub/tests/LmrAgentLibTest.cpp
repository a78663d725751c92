#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeSessionManager.h"
#include "LmrAgentLib.h"
#include "SystemInfo.h"
#include "WinVersion.h"

namespace lmr {
namespace {

using platform::TRegistryRoot;

TEST(WinVersionTest, VersionTableNamesEachPair) {
  struct TCase {
    bool Answered;
    int Major, Minor;
    const char* Name;
  } cases[] = {{true, 10, 0, "Win10"}, {true, 6, 3, "Win81"}, {true, 6, 2, "Win8"},   {true, 6, 1, "Win7"},
               {true, 6, 0, "WinVista"}, {true, 5, 2, "WinXP64"}, {true, 5, 1, "WinXP"}, {true, 5, 0, "Win2000"},
               {true, 4, 0, "WinNT"},  {true, 7, 0, "Unknown"}, {true, 6, 4, "Unknown"}, {false, 10, 0, "Unknown"}};
  for (const auto& c : cases)
    EXPECT_EQ(WinVersionName(WinVersionFromNumbers(c.Answered, c.Major, c.Minor)), c.Name) << c.Major << "." << c.Minor;
}

TEST(WinVersionTest, LinuxCountsAsNewestRelease) {
  EXPECT_EQ(GetWinVersion(platform::SystemInfo()), wvWin10);
  EXPECT_EQ(GetWinVersionName(platform::SystemInfo()), "Win10");
}

TEST(AgentLibTest, CimDateTimeToDateTime) {
  int offset = 0;
  TDateTime t = CimDateTimeToDateTime("20240301101502.123456+060", offset);
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 3, 1, 10, 15, 2, 123}));
  EXPECT_EQ(offset, 60);  // returned, not applied

  EXPECT_EQ(CimDateTimeToDateTime("20240301101502.123456-300", offset), t);
  EXPECT_EQ(offset, -300);

  offset = 7;
  EXPECT_EQ(CimDateTimeToDateTime("20240301101502", offset), 0);               // wrong length
  EXPECT_EQ(CimDateTimeToDateTime("20241301101502.123456+060", offset), 0);    // month 13
  EXPECT_EQ(CimDateTimeToDateTime("20240300101502.123456+060", offset), 0);    // day 0
  EXPECT_EQ(CimDateTimeToDateTime("20230229101502.123456+060", offset), -1);   // no such date
  EXPECT_EQ(CimDateTimeToDateTime("20240301251502.123456+060", offset), EncodeDateTime(2024, 3, 1));  // bad time
}

TEST(AgentLibTest, NumbersAndTexts) {
  EXPECT_EQ(IntToStrZeroPadded(56, 4), "0056");
  EXPECT_EQ(IntToStrZeroPadded(123456, 4), "123456");
  EXPECT_EQ(IntToStrZeroPadded(0, 2), "00");
  EXPECT_EQ(GetOwnPIDText().size() >= 4, true);

  EXPECT_EQ(FormatDateDayMonthYear(EncodeDateTime(2024, 3, 5, 13, 0)), "05 Mar 2024");
  EXPECT_EQ(FormatDateDayMonthYear(EncodeDateTime(1999, 12, 31)), "31 Dec 1999");

  EXPECT_EQ(ConvDateTimeToUTCEpochTimeMilli(EncodeDateTime(1970, 1, 1)), 0);
  EXPECT_EQ(ConvDateTimeToUTCEpochTimeMilli(EncodeDateTime(2024, 3, 1, 10, 15, 2, 123)), 1709288102123LL);

  EXPECT_EQ(ExePathFromCommandLine("\"C:\\Program Files\\App\\app.exe\" -x"), "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(ExePathFromCommandLine("C:\\Tools\\t.exe -y"), "C:\\Tools\\t.exe");
  EXPECT_EQ(ExePathFromCommandLine("/usr/bin/lmrup"), "/usr/bin/lmrup");
}

TEST(AgentLibTest, FindListEntryMatchingMask) {
  std::vector<std::string> groups = {"Users", "Domain Admins"};
  EXPECT_EQ(FindListEntryMatchingMask(groups, "*admin*"), "Domain Admins");
  EXPECT_EQ(FindListEntryMatchingMask(groups, "users"), "Users");
  EXPECT_EQ(FindListEntryMatchingMask(groups, "*"), "Domain Admins");  // the last match wins
  EXPECT_EQ(FindListEntryMatchingMask(groups, "guests"), "");
}

TEST(AgentLibTest, RegistryIntegersAndFlags) {
  platform::testing::TFakeRegistry reg;
  const std::string key = "Software\\Lumarel\\Lmr";
  EXPECT_EQ(ReadRegistryInteger(reg, {TRegistryRoot::LocalMachine}, key, 7, "Suspended"), 7);
  reg.WriteString(TRegistryRoot::LocalMachine, key, "Suspended", "abc");  // not an integer
  EXPECT_EQ(ReadRegistryInteger(reg, {TRegistryRoot::LocalMachine}, key, 7, "Suspended"), 7);
  EXPECT_FALSE(IsMachineSuspendedInRegistry(reg));
  WriteRegistryValue(reg, TRegistryRoot::LocalMachine, key, "Suspended", "1");
  reg.WriteString(TRegistryRoot::CurrentUser, key, "Suspended", "0");
  EXPECT_EQ(ReadRegistryInteger(reg, {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser}, key, 7, "Suspended"),
            0);  // the last root holding a value wins
  EXPECT_TRUE(IsMachineSuspendedInRegistry(reg));
  EXPECT_FALSE(IsMachineActivatedInRegistry(reg));

  const std::string sid = "S-1-22-1-1000";
  EXPECT_FALSE(IsUserSuspendedInRegistry(reg, sid));
  reg.WriteString(TRegistryRoot::LocalMachine, "HKEY_USERS\\S-1-22-1-1000\\Software\\WOW6432Node\\Lumarel\\Lmr",
                  "Activated", "2");
  EXPECT_TRUE(IsUserActivatedInRegistry(reg, sid));
  EXPECT_FALSE(IsUserActivatedInRegistry(reg, "S-1-22-1-1001"));
}

TEST(AgentLibTest, ProcessesAndSessions) {
  platform::testing::TFakeProcessTable procs;
  platform::testing::TFakeSessionManager sessions;
  procs.Add(4242, "/opt/lumarel/bin/Lmrup", 1000);
  procs.Add(4343, "/usr/bin/bash", 1001);
  procs.FOwners[4242] = {"alice", "pc1"};
  procs.FOwners[4343] = {"bob", "pc1"};
  sessions.AddSession(3, "alice", 1000, 1700000000000LL);
  sessions.SetPidSession(4242, 3);
  sessions.SetPidSession(4343, 3);

  TUIProcessInfo info;
  ASSERT_TRUE(GetUIProcessInfo(procs, sessions, info, 4242));
  EXPECT_EQ(info.FPID, 4242);
  EXPECT_EQ(info.FName, "Lmrup");
  EXPECT_EQ(info.FUserName, "alice");
  EXPECT_EQ(info.FDomainName, "pc1");
  EXPECT_EQ(info.FUserSID, "S-1-22-1-1000");
  EXPECT_EQ(info.FSessionID, 3u);
  EXPECT_EQ(info.FSessionName, "tty3");

  TUIProcessInfo gone;
  EXPECT_TRUE(GetUIProcessInfo(procs, sessions, gone, 999));  // no such process: only the PID is set
  EXPECT_EQ(gone.FPID, 999);
  EXPECT_EQ(gone.FUserName, "");

  EXPECT_EQ(FindUserSIDInSession(procs, sessions, 3, "pc1", "bob"), "S-1-22-1-1001");
  EXPECT_EQ(FindUserSIDInSession(procs, sessions, 3, "PC1", "bob"), "");  // exact comparison
  EXPECT_EQ(GetProcessImagePath(procs, 4343), "/usr/bin/bash");
  EXPECT_EQ(GetProcessList(procs), (std::vector<std::string>{"Lmrup,4242", "bash,4343"}));
  EXPECT_EQ(GetSessionIdFromProcessId(sessions, 77), 0u);
  EXPECT_EQ(GetSessionLogonTime(sessions, 4), 0);

  EXPECT_FALSE(TerminateProcessByID(procs, 999));
  procs.FUnkillable.insert(4343);
  EXPECT_THROW(TerminateProcessByID(procs, 4343), std::runtime_error);
  EXPECT_TRUE(TerminateProcessByID(procs, 4242));
  EXPECT_FALSE(IsProcessRunning(procs, 4242));
}

TEST(AgentLibTest, FilesAndStreams) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("lmr_agentlib_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.log") << "12345";
  std::ofstream(dir / "b.txt") << "x";
  EXPECT_EQ(GetFileSize64((dir / "a.log").string()), 5);
  EXPECT_EQ(GetFileSize64((dir / "*.log").string()), 5);
  EXPECT_EQ(GetFileSize64((dir / "none.log").string()), -1);
  EXPECT_EQ(GetFileCountInFolder(dir.string()), 2);
  EXPECT_EQ(GetFileCountInFolder((dir / "missing").string()), 0);
  EXPECT_GT(GetFileLastWriteTime((dir / "a.log").string()), 40000.0);
  EXPECT_GT(GetFileCreationTime((dir / "b.txt").string()), 40000.0);
  EXPECT_EQ(GetFileLastWriteTime((dir / "none").string()), 0);
  std::istringstream in("line1\nline2");
  EXPECT_EQ(StreamToString(&in), "line1\nline2");
  EXPECT_EQ(StreamToString(nullptr), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lmr
