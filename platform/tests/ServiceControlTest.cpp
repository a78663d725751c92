#include "ServiceControl.h"

#include <gtest/gtest.h>

#include "FakeCommandRunner.h"

using namespace lmr::platform;

TEST(ServiceControl, StateFromSystemctl) {
  struct {
    const char* load;
    const char* active;
    int state;
  } cases[] = {{"loaded", "active", 4},      {"loaded", "inactive", 1},    {"loaded", "failed", 1},
               {"loaded", "activating", 2},  {"loaded", "deactivating", 3}, {"not-found", "inactive", -1},
               {"loaded", "maintenance", -1}};
  for (const auto& c : cases) {
    lmr::platform::testing::TFakeCommandRunner runner;
    runner.Answer("systemctl show --property=LoadState,ActiveState,MainPID LmrDBServiceSvc.service",
                  std::string("MainPID=812\nLoadState=") + c.load + "\nActiveState=" + c.active + "\n");
    TSystemdServiceControl control(runner);
    EXPECT_EQ(control.CurrentState("lmrdbservicesvc"), c.state) << c.active;
    EXPECT_EQ(control.MainPid("LmrDBServiceSvc"), c.state == -1 && std::string(c.load) != "loaded" ? 0 : 812);
  }
}

TEST(ServiceControl, OnlyProductServices) {
  lmr::platform::testing::TFakeCommandRunner runner;
  runner.Answer("systemctl stop LmrWebServiceSvc.service", "");
  runner.Answer("systemctl start LmrWebServiceSvc.service", "", 1);
  TSystemdServiceControl control(runner);
  std::string out;
  EXPECT_TRUE(control.Stop("LmrWebServiceSvc", out));
  EXPECT_FALSE(control.Start("LmrWebServiceSvc", out));
  EXPECT_FALSE(control.Stop("ssh", out));
  EXPECT_EQ(out, "Not a service of this product: ssh");
  EXPECT_EQ(control.CurrentState("sshd; reboot"), -1);
  EXPECT_EQ(runner.FCalls, (std::vector<std::string>{"systemctl stop LmrWebServiceSvc.service",
                                                     "systemctl start LmrWebServiceSvc.service"}));
  for (const char* name : {"LmrWebServiceSvc", "LmrDBServiceSvc", "LmrhubSvc", "LmrWorkbenchAppModule",
                           "LmrAdminAppModule"})
    EXPECT_EQ(ProductServiceName(name), name);
}
