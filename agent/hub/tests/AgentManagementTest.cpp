#include "AgentManagement.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeLogonSource.h"
#include "FakeProcessLauncher.h"
#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeSessionManager.h"
#include "FakeTimeZone.h"
#include "LmrAgentLib.h"
#include "LogonDelayWMI.h"
#include "MemorySinks.h"
#include "ProcessLauncher.h"
#include "ProcessTable.h"

namespace lmr::testing {
namespace {

namespace fs = std::filesystem;
using platform::TRegistryRoot;

constexpr const char* kAgentPath = "/opt/lumarel/bin/Lmrup";
constexpr int64_t kLogon = 1709280000000LL;  // 2024-03-01 08:00:00 UTC

// What the agent management reaches the system through.
platform::TPlatform AgentPlatform(platform::ISessionManager& sessions, platform::IProcessTable& processes,
                                  platform::IProcessLauncher& launcher, platform::ILogonSource& logons,
                                  platform::IRegistry& registry) {
  platform::TPlatform p;
  p.Sessions = &sessions;
  p.Processes = &processes;
  p.Launcher = &launcher;
  p.Logons = &logons;
  p.Registry = &registry;
  return p;
}

class AgentManagementTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&Clock, &Trace, &EventLog, nullptr});
    // A launched agent runs in the session it was started in.
    Launcher.FOnLaunch = [this](const platform::testing::TFakeProcessLauncher::TLaunch& l) {
      Processes.Add(l.Pid, l.Program, l.Session.Uid);
      Sessions.SetPidSession(l.Pid, l.Session.Number);
    };
  }
  void TearDown() override {
    Manager.reset();
    ResetDebugOutput();
  }

  TAgentManagement& Make() {
    Manager = std::make_unique<TAgentManagement>(Config, "PC01", kAgentPath,
                                                 AgentPlatform(Sessions, Processes, Launcher, Logons, Registry));
    return *Manager;
  }
  TLmrupStatusTableEntry Row(uint32_t session) {
    for (auto& r : Manager->Rows())
      if (r.FWinSessionNo == session) return r;
    ADD_FAILURE() << "no row for session " << session;
    return {};
  }
  void Crash(int64_t pid) {
    std::string error;
    Processes.FUnkillable.erase(static_cast<int>(pid));
    Processes.Terminate(static_cast<int>(pid), error);
    Processes.FTerminated.clear();
  }
  bool Logged(const std::string& text) const {
    if (Trace.Contains(text)) return true;
    for (auto& e : EventLog.Entries())
      if (e.Message.find(text) != std::string::npos) return true;
    return false;
  }
  size_t LaunchCount() const { return Launcher.Launches().size(); }

  platform::testing::TFakeClock Clock;
  platform::testing::TMemoryDebugSink Trace;
  platform::testing::TMemoryEventLogSink EventLog;
  platform::testing::TFakeSessionManager Sessions;
  platform::testing::TFakeProcessTable Processes;
  platform::testing::TFakeProcessLauncher Launcher;
  platform::testing::TFakeLogonSource Logons;
  platform::testing::TFakeRegistry Registry;
  TLmrEndpointJSONConfig Config{"/opt/lumarel/bin/Lmrhub"};
  std::unique_ptr<TAgentManagement> Manager;
};

TEST_F(AgentManagementTest, NewSessionGetsARowAndItsAgentIsStartedAsTheSessionUser) {
  Sessions.AddSession(2, "Alice", 1000, kLogon);
  Sessions.AddSession(4, "bob", 1001, kLogon, platform::TSessionState::Online);  // not active: no row
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();

  auto rows = m.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FLmrUserSessionID, "pc01#2#2024-03-01-08-00-00-000");
  EXPECT_EQ(rows[0].FLogonID, "pc01\\Alice");
  EXPECT_EQ(rows[0].FSID, "S-1-22-1-1000");
  EXPECT_EQ(rows[0].FState, upsActivated);
  EXPECT_EQ(rows[0].FLmrupPid, 5000);
  auto launches = Launcher.Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].Program, kAgentPath);
  EXPECT_EQ(launches[0].Session.Number, 2u);
  EXPECT_EQ(launches[0].WorkingDir, "/opt/lumarel/bin");
  EXPECT_FALSE(launches[0].Wait);

  std::string station;
  EXPECT_EQ(m.GetSessionState(2, station), upsActivated);
  EXPECT_EQ(station, "tty2");
  EXPECT_EQ(m.GetSessionState(4, station), upsMissing);
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(4, "Users"), upsMissing);

  m.UpdateLmrupStatusForEachUserSession();  // the running agent is not started twice
  EXPECT_EQ(LaunchCount(), 1u);
}

TEST_F(AgentManagementTest, VanishedAgentIsRestartedUntilTheRestartLimit) {
  struct TCase {
    int MaxRestarts;
    int Crashes;
    TLmrUPStates Final;
  };
  for (const TCase c : {TCase{5, 5, upsActivated}, TCase{5, 6, upsStopped}, TCase{0, 12, upsActivated}}) {
    SCOPED_TRACE(std::to_string(c.MaxRestarts) + " / " + std::to_string(c.Crashes));
    Manager.reset();
    Processes.FProcesses.clear();
    Sessions.RemoveSession(2);
    Sessions.AddSession(2, "alice", 1000, kLogon);
    Config.FAgentMaxRestarts = c.MaxRestarts;
    auto& m = Make();
    const size_t launchesBefore = LaunchCount();
    m.UpdateLmrupStatusForEachUserSession();
    ASSERT_EQ(m.UpdateSessionStateWithUserGroups(2, "Users"), upsActivated);
    for (int i = 0; i < c.Crashes; ++i) {
      Crash(Row(2).FLmrupPid);
      m.UpdateLmrupStatusForEachUserSession();
    }
    m.UpdateLmrupStatusForEachUserSession();
    auto row = Row(2);
    EXPECT_EQ(row.FState, c.Final);
    EXPECT_EQ(row.FLmrupPidChangeCount, c.Crashes);
    bool stopped = c.Final == upsStopped;
    EXPECT_EQ(row.FLmrupPid == 0, stopped);
    EXPECT_EQ(LaunchCount() - launchesBefore, static_cast<size_t>(1 + (stopped ? c.Crashes - 1 : c.Crashes)));
  }
}

TEST_F(AgentManagementTest, SuspendedGroupKillsTheAgentWithoutCountingARestart) {
  Config.FSuspendedUserGroupsList = {"*admins*"};
  Sessions.AddSession(2, "alice", 1000, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  ASSERT_EQ(Row(2).FLmrupPid, 5000);

  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(2, "'Users%3BDomain Admins'"), upsSuspended);
  auto row = Row(2);
  EXPECT_EQ(row.FUserGroups, "Users;Domain Admins");
  EXPECT_EQ(row.FSuspendedUserGroupMatch, "Domain Admins");
  EXPECT_EQ(row.FLmrupPid, 0);
  EXPECT_EQ(Processes.FTerminated, std::vector<int>{5000});

  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(2).FLmrupPidChangeCount, 0);
  EXPECT_EQ(Row(2).FState, upsSuspended);
  EXPECT_EQ(LaunchCount(), 1u);
}

TEST_F(AgentManagementTest, AgentEndingItselfOnSuspensionIsNoRestart) {
  Config.FAgentMaxRestarts = 1;
  Sessions.AddSession(2, "alice", 1000, kLogon);
  Processes.FUnkillable = {5000};
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  Registry.WriteString(TRegistryRoot::LocalMachine, LmrMachineRegistryKey, "Suspended", "1");
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(2, "none"), upsSuspended);
  EXPECT_EQ(Row(2).FLmrupPid, 5000);  // the kill failed
  EXPECT_TRUE(Logged("Cannot kill existing process: Lmrup PID: 5000 Error: Operation not permitted"));
  for (int i = 0; i < 3; ++i) {
    Crash(5000);  // the agent exits by itself
    m.UpdateLmrupStatusForEachUserSession();
  }
  EXPECT_EQ(Row(2).FLmrupPid, 0);
  EXPECT_EQ(Row(2).FLmrupPidChangeCount, 0);
  EXPECT_EQ(Row(2).FState, upsSuspended);
}

TEST_F(AgentManagementTest, MachineFlagSuspendsEverySessionUntilCleared) {
  Sessions.AddSession(2, "alice", 1000, kLogon);
  Sessions.AddSession(3, "bob", 1001, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  m.UpdateSessionStateWithUserGroups(2, "");
  m.UpdateSessionStateWithUserGroups(3, "none");
  ASSERT_EQ(LaunchCount(), 2u);

  Registry.WriteString(TRegistryRoot::LocalMachine, LmrMachineRegistryKey, "Suspended", "1");
  m.UpdateLmrupStatusForEachUserSession();
  for (uint32_t s : {2u, 3u}) {
    EXPECT_EQ(Row(s).FState, upsSuspended);
    EXPECT_EQ(Row(s).FSuspendedRegistryFlagMatch, ":HKLM");
    EXPECT_EQ(Row(s).FLmrupPid, 0);
  }
  EXPECT_EQ(Processes.FTerminated.size(), 2u);

  Registry.WriteString(TRegistryRoot::LocalMachine, LmrMachineRegistryKey, "Suspended", "0");
  m.UpdateLmrupStatusForEachUserSession();
  for (uint32_t s : {2u, 3u}) {
    EXPECT_EQ(Row(s).FState, upsActivated);
    EXPECT_EQ(Row(s).FSuspendedRegistryFlagMatch, "");
    EXPECT_NE(Row(s).FLmrupPid, 0);
    EXPECT_EQ(Row(s).FLmrupPidChangeCount, 0);
  }
  EXPECT_EQ(LaunchCount(), 4u);
}

TEST_F(AgentManagementTest, StatusPageRowHasThirteenEscapedCells) {
  Config.FSuspendedUserGroupsList = {"*admins*"};
  Sessions.AddSession(2, "alice", 1000, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  m.UpdateSessionStateWithUserGroups(2, "R&D;Domain Admins");
  EXPECT_EQ(m.ToHTMLSummaryTableRows(),
            "<tr><td>pc01\\alice</td><td>2</td><td>tty2</td><td>pc01#2#2024-03-01-08-00-00-000</td>"
            "<td>S-1-22-1-1000</td><td>upsSuspended</td><td>0</td><td>0</td><td></td><td></td>"
            "<td>R&amp;D;Domain Admins</td><td>Domain Admins</td><td></td></tr>");
  EXPECT_EQ(Row(2).ToNVPSummaryTableRow(),
            "LogonID=pc01\\alice, WinSessionNo=2, WinStationName=tty2, "
            "LmrUserSessionID =pc01#2#2024-03-01-08-00-00-000, SID=S-1-22-1-1000, State=upsSuspended, LmrPid=0, "
            "LmrPidChangeCount=0, SuspendedRegHive=, UserGroups=R&D;Domain Admins, SuspendedGroup=Domain Admins, "
            "ActivatedGroup=");
}

TEST_F(AgentManagementTest, UserFlagAndDefaultSuspended) {
  Config.FAgentDefaultState = upsSuspended;
  Config.FActivatedUserGroupsList = {"pilot*"};
  Sessions.AddSession(2, "alice", 1000, kLogon);
  Sessions.AddSession(3, "bob", 1001, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  Registry.WriteString(TRegistryRoot::LocalMachine, UserRegistryKey("S-1-22-1-1001"), "Activated", "1");
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(2, "Users;Pilot Users"), upsActivated);
  EXPECT_EQ(Row(2).FActivatedUserGroupMatch, "Pilot Users");
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(3, "Users"), upsActivated);
  EXPECT_EQ(Row(3).FActivatedRegistryFlagMatch, ":HKU");
  Registry.WriteString(TRegistryRoot::LocalMachine, UserRegistryKey("S-1-22-1-1001"), "Activated", "0");
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(3, "Users"), upsSuspended);
}

TEST_F(AgentManagementTest, ReconnectedSessionAdoptsItsRunningAgent) {
  Sessions.AddSession(3, "alice", 1000, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  ASSERT_EQ(Row(3).FLmrupPid, 5000);

  Sessions.SetState(3, platform::TSessionState::Online);  // disconnected
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_TRUE(m.Rows().empty());
  EXPECT_TRUE(Processes.FTerminated.empty());  // removing a row leaves its agent running

  Sessions.SetState(3, platform::TSessionState::Active);
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(3).FLmrupPid, 5000);
  EXPECT_EQ(LaunchCount(), 1u);
}

TEST_F(AgentManagementTest, OnlyOurAgentProgramIsKilledAndOnlyInItsSession) {
  Processes.Add(100, kAgentPath);
  Processes.Add(101, "/home/mallory/Lmrup");
  auto& m = Make();  // start-up kills the running agents
  EXPECT_EQ(Processes.FTerminated, std::vector<int>{100});
  EXPECT_TRUE(Logged("Killed existing process: Lmrup PID: 100"));

  Processes.Add(200, kAgentPath);
  Sessions.SetPidSession(200, 7);
  EXPECT_FALSE(m.KillSingleAgentProcess(200, 2));
  EXPECT_FALSE(m.KillSingleAgentProcess(101, 0));
  EXPECT_TRUE(m.KillSingleAgentProcess(200, 7));
  EXPECT_EQ(Processes.FTerminated, (std::vector<int>{100, 200}));
}

TEST_F(AgentManagementTest, FailedLaunchIsRetriedOnTheNextPass) {
  Sessions.AddSession(2, "alice", 1000, kLogon);
  Launcher.FFailWith = ENOENT;
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(2).FLmrupPid, 0);
  EXPECT_TRUE(Logged("LaunchAppIntoDifferentSession1. Failed to start Lmr. LastError:  execve: No such file or directory"));
  Launcher.FFailWith = 0;
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(2).FLmrupPid, 5000);
  EXPECT_EQ(Row(2).FLmrupPidChangeCount, 0);
}

TEST_F(AgentManagementTest, LogonTypeFromTheSessionSkipsTheRecordSearch) {
  Logons.FSessionTypes[2] = 10;
  auto& m = Make();
  EXPECT_EQ(m.GetSessionLogonType(2), 10);
  EXPECT_EQ(m.GetSessionLogonType(3), 0);
  EXPECT_EQ(Logons.FRecordQueries, 0);
}

TEST_F(AgentManagementTest, LogonTypeFromTodaysRecords) {
  platform::testing::TFakeTimeZone zone(3600);
  Clock.Set(kLogon + 3600000);  // 09:00 UTC, 10:00 local
  SetDateConvSources(&Clock, &zone);
  const int64_t localMidnight = kLogon - 9 * 3600000LL;  // 2024-03-01 00:00 local
  auto rec = [](int64_t t, const char* computer, const char* user, const char* type) {
    return platform::TLogonRecord{t, computer, "PC01", user, type};
  };
  Logons.FRecords = {
      rec(localMidnight - 1000, "pc01", "alice", "10"),             // yesterday
      rec(localMidnight + 1000, "pc01", "alice", "3"),              // network logon
      rec(localMidnight + 2000, "pc01", "alice", "x"),              // not a number
      rec(localMidnight + 3000, "pc02", "alice", "2"),              // other computer
      rec(localMidnight + 4000, "PC01.corp.example", "ALICE", "2"), // the match
      rec(localMidnight + 5000, "pc01", "alice", "10"),
  };
  auto& m = Make();
  EXPECT_EQ(m.GetLogonTypeFromWMI("PC01", "pc01", "Alice"), 2);
  EXPECT_EQ(m.GetLogonTypeFromWMI("PC01", "pc01", "carol"), 0);

  TLogonDelayWMI lookup(Logons);
  EXPECT_EQ(lookup.GetLogonDelayTime("pc01", "carol", NowUTCDateTime(), "pc01"), 0);
  EXPECT_EQ(lookup.FLogonEventCount, 5);
  EXPECT_EQ(lookup.FLogonEventType, 0);
  SetDateConvSources(nullptr, nullptr);
}

TEST_F(AgentManagementTest, RunningAgentIsAdoptedWheneverTheRowHasNoLivePid) {
  Sessions.AddSession(2, "alice", 1000, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  ASSERT_EQ(m.UpdateSessionStateWithUserGroups(2, "Users"), upsActivated);
  ASSERT_EQ(Row(2).FLmrupPid, 5000);
  // The agent dies and, before the next pass, the user starts one in the session.
  Crash(5000);
  Processes.Add(777, kAgentPath);
  Sessions.SetPidSession(777, 2);
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(2).FLmrupPid, 777);
  EXPECT_EQ(Row(2).FLmrupPidChangeCount, 1);
  EXPECT_EQ(LaunchCount(), 1u);
  EXPECT_TRUE(Logged("UpdateLmrupStatusTableEntry: Lmr pid 777 running in session 2 adopted."));
  m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(Row(2).FLmrupPid, 777);
  EXPECT_EQ(LaunchCount(), 1u);
}

TEST_F(AgentManagementTest, NoLaunchIntoASessionWithoutADisplayLoggedOnceAndNoRestart) {
  Config.FAgentMaxRestarts = 2;
  platform::TUserSession text = Sessions.AddSession(1, "alice", 1000, kLogon);
  text.Display.clear();
  text.Type = "tty";
  Sessions.Put(text);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  ASSERT_EQ(m.UpdateSessionStateWithUserGroups(1, "Users"), upsActivated);
  for (int i = 0; i < 5; ++i) m.UpdateLmrupStatusForEachUserSession();
  EXPECT_EQ(LaunchCount(), 0u);
  EXPECT_EQ(Row(1).FState, upsActivated);
  EXPECT_EQ(Row(1).FLmrupPidChangeCount, 0);
  size_t warnings = 0;
  for (auto& e : EventLog.Entries())
    warnings += e.Message.find("ProcessLmrStatusTable: Lmr not started in session 1 (pc01\\alice): the session has no display.") !=
                std::string::npos;
  EXPECT_EQ(warnings, 1u);

  // An agent the user runs there (on a display of their own) is adopted and told it may run.
  Processes.Add(900, kAgentPath);
  Sessions.SetPidSession(900, 1);
  EXPECT_EQ(m.UpdateSessionStateWithUserGroups(1, "Users"), upsActivated);
  EXPECT_EQ(Row(1).FLmrupPid, 900);

  // Once the session has a display, an agent that is gone is started there.
  Crash(900);
  text.Display = ":1";
  Sessions.Put(text);
  m.UpdateLmrupStatusForEachUserSession();
  ASSERT_EQ(LaunchCount(), 1u);
  EXPECT_EQ(Row(1).FLmrupPid, 5000);
}

TEST_F(AgentManagementTest, LaunchedAgentsErrorOutputAndExitCodeGoToTheLog) {
  Sessions.AddSession(2, "alice", 1000, kLogon);
  auto& m = Make();
  m.UpdateLmrupStatusForEachUserSession();
  auto launches = Launcher.Launches();
  ASSERT_EQ(launches.size(), 1u);
  ASSERT_TRUE(launches[0].Watch.OnErrorLine && launches[0].Watch.OnExit);
  launches[0].Watch.OnErrorLine(5000, "Lmrup: no desktop");
  launches[0].Watch.OnExit(5000, 1);
  EXPECT_TRUE(Trace.Contains("Lmr Pid 5000 (session 2): Lmrup: no desktop"));
  // The warning reaches the event log, its line breaks shown as "|".
  EXPECT_TRUE(Logged("Lmr Pid 5000 in session 2 ended with exit code 1|Lmrup: no desktop"));
}

// The real process table and a real launcher, in a session of the current user; the agent is a
// program in a folder of the test's own.
class AgentManagementRealTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("lmr_agent_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Agent = (Dir / "Lmrup").string();
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &Trace, &EventLog, nullptr});
    platform::TUserSession own = Sessions.AddSession(1, "me", getuid(), kLogon);
    own.Gid = getgid();
    Sessions.Put(own);
  }
  void TearDown() override {
    ResetDebugOutput();
    fs::remove_all(Dir);
  }
  platform::TPlatform RealPlatform(platform::IProcessLauncher& launcher) {
    return AgentPlatform(Sessions, platform::SystemProcessTable(), launcher, Logons, Registry);
  }

  fs::path Dir;
  std::string Agent;
  platform::testing::TMemoryDebugSink Trace;
  platform::testing::TMemoryEventLogSink EventLog;
  platform::testing::TFakeSessionManager Sessions;
  platform::testing::TFakeLogonSource Logons;
  platform::testing::TFakeRegistry Registry;
  TLmrEndpointJSONConfig Config{"/opt/lumarel/bin/Lmrhub"};
};

// The agent runs as the current user and is found and ended by its executable path.
TEST_F(AgentManagementRealTest, LaunchesAndStopsTheAgentByItsPath) {
  std::string sleepPath;
  for (const char* p : {"/usr/bin/sleep", "/bin/sleep"})
    if (access(p, X_OK) == 0) sleepPath = p;
  ASSERT_FALSE(sleepPath.empty());
  fs::copy_file(sleepPath, Agent);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  {
    TAgentManagement m(Config, "pc01", Agent, RealPlatform(platform::SystemProcessLauncher()));
    int exitCode = -1;
    int64_t pid = m.LaunchAppIntoDifferentSession(1, Agent, exitCode, false, {"60"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exitCode, 0);
    Sessions.SetPidSession(static_cast<int>(pid), 1);
    EXPECT_FALSE(m.KillSingleAgentProcess(pid, 2));  // not that session's agent
    EXPECT_TRUE(m.KillSingleAgentProcess(pid, 1));
    // The launcher reaps its program and logs how it ended (killed: 128 + SIGKILL): traced, then
    // written to the event log as a warning, the watching thread's last touch of the sinks.
    const std::string ended = "Lmr Pid " + std::to_string(pid) + " in session 1 ended with exit code 137";
    const auto inEventLog = [&] {
      for (const auto& e : EventLog.Entries())
        if (e.Message.find(ended) != std::string::npos) return true;
      return false;
    };
    for (int i = 0; i < 100 && !inEventLog(); ++i) usleep(50000);
    EXPECT_TRUE(Trace.Contains(ended));
    EXPECT_TRUE(inEventLog());
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The utmp fallback over a fixture /proc: two local users without login records get two rows, two
// session identifiers and their own logon times; neither session has a display, so nothing is started.
TEST(AgentManagementUtmpTest, TwoLocalUsersGetTheirOwnSessionsAndIdentifiers) {
  fs::path root = fs::temp_directory_path() / ("lmr_agent_utmp_" + std::to_string(getpid()));
  fs::remove_all(root);
  const long hz = sysconf(_SC_CLK_TCK);
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("proc/stat", "btime 1709280000\n");
  for (auto [pid, uid, start] : {std::tuple{400, 5001, 100}, std::tuple{410, 5002, 200}}) {
    write("proc/" + std::to_string(pid) + "/stat", std::to_string(pid) +
                                                       " (Lmrup) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " +
                                                       std::to_string(start * hz) + " 0\n");
    ASSERT_EQ(chown((root / "proc" / std::to_string(pid)).c_str(), uid, uid), 0);
  }
  platform::TSessionManagerOptions opt;
  opt.RootDir = root.string();
  opt.Source = platform::TSessionManagerOptions::TSource::Utmp;
  opt.ConsoleUid = 5001;
  auto sessions = platform::CreateSessionManager(opt);
  platform::testing::TFakeProcessTable processes;
  platform::testing::TFakeProcessLauncher launcher;
  platform::testing::TFakeLogonSource logons;
  platform::testing::TFakeRegistry registry;
  TLmrEndpointJSONConfig config{"/opt/lumarel/bin/Lmrhub"};
  TAgentManagement m(config, "PC01", kAgentPath, AgentPlatform(*sessions, processes, launcher, logons, registry));
  m.UpdateLmrupStatusForEachUserSession();
  const uint32_t first = m.GetSessionIdfromPID(400), second = m.GetSessionIdfromPID(410);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 1073741824u + 5002);
  TLmrupStatusRowInfo a, b;
  ASSERT_TRUE(m.FindStatusRow(first, a));
  ASSERT_TRUE(m.FindStatusRow(second, b));
  EXPECT_EQ(a.FLmrUserSessionID, "pc01#1#2024-03-01-08-01-40-000");
  EXPECT_EQ(b.FLmrUserSessionID, "pc01#1073746826#2024-03-01-08-03-20-000");
  EXPECT_EQ(b.FLogonID, "pc01\\5002");
  EXPECT_TRUE(launcher.Launches().empty());
  fs::remove_all(root);
}

// What the program writes to standard error and its exit code reach the log.
TEST_F(AgentManagementRealTest, LaunchedProgramsErrorOutputAndExitCodeAreLogged) {
  std::ofstream(Agent) << "#!/bin/sh\necho 'cannot open display' >&2\necho second line >&2\nexit 3\n";
  fs::permissions(Agent, fs::perms::owner_all);
  {
    platform::TUnixProcessLauncher launcher;
    TAgentManagement m(Config, "pc01", Agent, RealPlatform(launcher));
    int exitCode = -1;
    int64_t pid = m.LaunchAppIntoDifferentSession(1, Agent, exitCode, false);
    ASSERT_GT(pid, 0);
    const std::string ended = "Lmr Pid " + std::to_string(pid) + " in session 1 ended with exit code 3";
    auto warned = [&] {
      for (auto& e : EventLog.Entries())
        if (e.Message.find(ended + "|cannot open display|second line") != std::string::npos) return true;
      return false;
    };
    for (int i = 0; i < 100 && !warned(); ++i) usleep(50000);
    EXPECT_TRUE(warned());
    EXPECT_TRUE(Trace.Contains("Lmr Pid " + std::to_string(pid) + " (session 1): cannot open display"));
  }
}

}  // namespace
}  // namespace lmr::testing
