#include <gtest/gtest.h>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "FakeProcessTable.h"
#include "FakeServiceControl.h"
#include "MemorySinks.h"
#include "ServiceRestart.h"

using namespace lmr;
namespace pt = lmr::platform::testing;

namespace {

// The fake records each service call; processes record their ends.
class RestartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    DebugSettings().TraceOn = true;
    for (const char* s : {"LmrDBServiceSvc", "LmrWebServiceSvc", "LmrWorkbenchAppModule", "LmrAdminAppModule"})
      FServices.FStates[s] = 4;
    FProcesses.Add(11, "/opt/lumarel/bin/LmrDBService");
    FProcesses.Add(12, "/opt/lumarel/bin/LmrWebService");
    FProcesses.Add(13, "/opt/lumarel/bin/LmrWorkbenchApp");
    FProcesses.Add(14, "/opt/lumarel/bin/LmrAdminApp");
    FProcesses.Add(15, "/home/eve/LmrDBService");  // same name, another binary
  }
  void TearDown() override { ResetDebugOutput(); }

  pt::TFakeServiceControl FServices;
  pt::TFakeProcessTable FProcesses;
  pt::TMemoryDebugSink FDebug;
  pt::TMemoryEventLogSink FLog;
  pt::TFakeProcessMetrics FMetrics;
};

TEST_F(RestartTest, StopKillStartForEachServerServiceButNeverItself) {
  EXPECT_EQ(RestartLmrServices(FServices, FProcesses, "/opt/lumarel/bin/"), "Restarted Lmr Services...");
  EXPECT_EQ(FServices.FCalls,
            (std::vector<std::string>{"stop LmrDBServiceSvc", "start LmrDBServiceSvc", "stop LmrWebServiceSvc",
                                      "start LmrWebServiceSvc", "stop LmrWorkbenchAppModule",
                                      "start LmrWorkbenchAppModule"}));
  EXPECT_EQ(FProcesses.FTerminated, (std::vector<int>{11, 12, 13}));
  const auto entries = FLog.Entries();
  ASSERT_GE(entries.size(), 1u);
  const std::string warning = "TMainForm.RestartLmrServices Warning: Restarting Lmr Services";
  const std::string& first = entries[0].Message;
  ASSERT_GE(first.size(), warning.size());
  EXPECT_EQ(first.substr(first.size() - warning.size()), warning);
  EXPECT_EQ(entries[0].EventType, etWarning);
}

TEST_F(RestartTest, AFailingServiceDoesNotStopTheOthers) {
  FServices.FStates.erase("LmrDBServiceSvc");  // stop and start fail
  RestartLmrServicesMainModuleUsingCMD(FServices, FProcesses, "/opt/lumarel/bin", true);
  EXPECT_EQ(FServices.FCalls.size(), 8u);
  EXPECT_EQ(FServices.FCalls.back(), "start LmrAdminAppModule");
  EXPECT_EQ(FServices.FStates["LmrWorkbenchAppModule"], 4);
}

}  // namespace
