#include "LmrLibProcess.h"

#include <gtest/gtest.h>

#include "CommandRunner.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeProcessTable.h"
#include "FakeServiceControl.h"
#include "FakeSystemInfo.h"
#include "MemorySinks.h"
#include "SpecialFolders.h"

using namespace lmr;
namespace fakes = lmr::platform::testing;

namespace {
class ProcessRoutines : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics});
    auto& s = DebugSettings();
    s.ProgramName = "LmrTest";
    s.EventSource = "LmrServer";
    s.TraceOn = true;
    InitialiseDebugOutput();
    FOwnFolder = platform::ExecutablePath().substr(0, platform::ExecutablePath().rfind('/'));
  }
  void TearDown() override { ResetDebugOutput(); }

  fakes::TFakeClock FClock;
  fakes::TMemoryDebugSink FDebug;
  fakes::TMemoryEventLogSink FLog;
  fakes::TFakeProcessMetrics FMetrics;
  std::string FOwnFolder;
};
}  // namespace

TEST_F(ProcessRoutines, KillProcessByNameOnlyVerifiedBinaries) {
  fakes::TFakeProcessTable procs;
  procs.Add(10, FOwnFolder + "/LmrWebService");
  procs.Add(11, "/home/eve/LmrWebService");  // same name, other binary
  procs.Add(12, FOwnFolder + "/lmrwebservice");
  procs.Add(13, "/usr/bin/bash");
  EXPECT_TRUE(KillProcessByName(procs, "LmrWebService.exe"));
  EXPECT_EQ(procs.FTerminated, (std::vector<int>{10, 12}));
  EXPECT_TRUE(FDebug.Contains("process 11 (/home/eve/LmrWebService) is not " + FOwnFolder +
                              "/LmrWebService and was left running"));

  procs.FTerminated.clear();
  EXPECT_TRUE(KillProcessByName(procs, "NoSuchProgram"));  // none found
  EXPECT_TRUE(procs.FTerminated.empty());

  procs.Add(20, "/opt/x/Tool");
  procs.Add(21, "/opt/x/Tool");
  procs.FUnkillable = {20};
  EXPECT_FALSE(KillProcessByName(procs, "tool", "/opt/x/Tool"));  // one kill failed
  EXPECT_EQ(procs.FTerminated, (std::vector<int>{20, 21}));
}

TEST_F(ProcessRoutines, FindProcessesByMask) {
  fakes::TFakeProcessTable procs;
  procs.Add(5, "/usr/lib/chromium/chromium");
  procs.Add(6, "/usr/bin/Chrome");
  procs.Add(7, "/usr/bin/firefox-esr");
  EXPECT_EQ(FindProcessesByMask(procs, "CHROM*"), (std::vector<std::string>{"chromium,5", "Chrome,6"}));
  EXPECT_TRUE(FindProcessesByMask(procs, "*.com").empty());
}

TEST_F(ProcessRoutines, ServiceStates) {
  const char* names[] = {"Unknown", "SERVICE_STOPPED", "SERVICE_START_PENDING", "SERVICE_STOP_PENDING",
                         "SERVICE_RUNNING", "SERVICE_CONTINUE_PENDING", "SERVICE_PAUSE_PENDING", "SERVICE_PAUSED",
                         "Unknown"};
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(ServiceStateToString(i), names[i]) << i;
  EXPECT_EQ(ServiceStateToString(-1), "Unknown");

  fakes::TFakeServiceControl services;
  services.FStates["LmrDBServiceSvc"] = 4;
  services.FPids["LmrDBServiceSvc"] = 321;
  fakes::TFakeSystemInfo system;
  system.FComputerName = "LMRHOST";
  EXPECT_EQ(GetServiceCurrentState(services, system, "", "LmrDBServiceSvc"), 4);
  EXPECT_EQ(GetServiceCurrentState(services, system, "localhost", "LmrDBServiceSvc"), 4);
  EXPECT_EQ(GetServiceCurrentState(services, system, "lmrhost", "LmrDBServiceSvc"), 4);
  EXPECT_EQ(GetServiceCurrentState(services, system, "other-host-xyz", "LmrDBServiceSvc"), -1);
  EXPECT_EQ(GetServiceCurrentState(services, "Missing"), -1);
  EXPECT_EQ(GetServiceProcessID(services, "LmrDBServiceSvc"), 321);
  EXPECT_EQ(GetServiceProcessID(services, "Missing"), 0);
}

TEST_F(ProcessRoutines, RestartServiceKillingProcessTrace) {
  fakes::TFakeServiceControl services;
  services.FStates["LmrWebServiceSvc"] = 4;
  services.FOutput = "ok";
  fakes::TFakeProcessTable procs;
  procs.Add(40, FOwnFolder + "/LmrWebService");
  RestartServiceKillingProcess(services, procs, "LmrWebServiceSvc", "LmrWebService");
  EXPECT_EQ(services.FCalls, (std::vector<std::string>{"stop LmrWebServiceSvc", "start LmrWebServiceSvc"}));
  EXPECT_EQ(procs.FTerminated, (std::vector<int>{40}));
  EXPECT_TRUE(FDebug.Contains("net stop LmrWebServiceSvc: ok"));
  EXPECT_TRUE(FDebug.Contains("Process LmrWebService has been stopped."));
  EXPECT_TRUE(FDebug.Contains("net start LmrWebServiceSvc: ok"));

  procs.Add(41, FOwnFolder + "/LmrWebService");
  procs.FUnkillable = {41};
  RestartServiceKillingProcess(services, procs, "LmrWebServiceSvc", "LmrWebService");
  EXPECT_TRUE(FDebug.Contains("Process LmrWebService has NOT been stopped."));
}

TEST_F(ProcessRoutines, RunCommandAndCaptureOutput) {
  std::string out;
  EXPECT_TRUE(RunCommandAndCaptureOutput(platform::SystemCommandRunner(), {"sh", "-c", "echo hi; echo oops >&2"},
                                         "/", out));
  EXPECT_EQ(out, "hi\noops\n");
  EXPECT_FALSE(RunCommandAndCaptureOutput(platform::SystemCommandRunner(), {"sleep", "30"}, "/", out, 200));
  EXPECT_TRUE(FDebug.Contains("RunCommandAndCaptureOutput Error: Command sleep did not finish within 200 ms and was killed"));
}
