#include <gtest/gtest.h>

#include <cmath>

#include "LmrupTestEnv.h"
#include "UIStateProcessor.h"

namespace lmr {
namespace {

using platform::TWindowHandle;
using platform::testing::TFakeClock;
using platform::testing::TFakeDesktop;
using platform::testing::TFakeProcessTable;
using platform::testing::TFakeVersionInfo;

// The fake desktop, with windows that answer the ping after a given delay.
class TSlowPingDesktop final : public platform::IDesktop {
public:
  TFakeDesktop Fake;
  std::map<TWindowHandle, int> AnswerAfterMs;
  std::string BackendName() const override { return Fake.BackendName(); }
  TWindowHandle GetForegroundWindow() override { return Fake.GetForegroundWindow(); }
  bool IsWindow(TWindowHandle w) override { return Fake.IsWindow(w); }
  int64_t GetWindowProcessId(TWindowHandle w) override { return Fake.GetWindowProcessId(w); }
  std::string GetWindowTitle(TWindowHandle w) override { return Fake.GetWindowTitle(w); }
  std::string GetWindowClass(TWindowHandle w) override { return Fake.GetWindowClass(w); }
  bool GetWindowRect(TWindowHandle w, platform::TWindowRect& r) override { return Fake.GetWindowRect(w, r); }
  platform::TWindowRect GetDesktopRect() override { return Fake.GetDesktopRect(); }
  platform::TCursorInfo GetCursor() override { return Fake.GetCursor(); }
  int64_t GetIdleTimeMs() override { return Fake.GetIdleTimeMs(); }
  bool IsScreenSaverRunning() override { return Fake.IsScreenSaverRunning(); }
  bool IsWindowResponding(TWindowHandle w, int timeoutMs) override {
    auto it = AnswerAfterMs.find(w);
    return it == AnswerAfterMs.end() ? Fake.IsWindowResponding(w, timeoutMs) : it->second <= timeoutMs;
  }
};

constexpr int64_t kStart = 1700000000000LL;
constexpr TWindowHandle A = 0x100, B = 0x200, C1 = 0x300, C2 = 0x301;

class UIStateProcessorTest : public ::testing::Test {
protected:
  TFakeClock Clock{kStart};
  testing::TTraceCapture Trace{&Clock};
  TSlowPingDesktop Desktop;
  TFakeProcessTable Processes;
  TFakeVersionInfo Versions;
  TLmrEndpointJSONConfig Config{"/opt/lumarel/bin"};
  TUIStateServices Services{Desktop, Processes, Versions, Clock, nullptr};
  TUIIdleTime Idle{Desktop, Clock, nullptr};
  TUIStateQueue Queue;
  std::unique_ptr<TUIStateProcessor> Processor;

  void SetUp() override {
    AddWindow(A, 500, "Report - Editor", "Editor", "/usr/bin/editor");
    AddWindow(B, 600, "Mail", "Mailer", "/usr/bin/mailer");
    AddWindow(C1, 700, "New app", "NewApp", "/opt/new/newapp");
    AddWindow(C2, 700, "New app settings", "NewApp", "/opt/new/newapp");
    Processes.FFacts[500] = {1, kStart - 3600000};
    Processes.FFacts[600] = {1, kStart - 3600000};
    Processes.FFacts[700] = {1, kStart + 5000};  // started after the agent
    Processes.FFacts[1] = {0, 0};
    Versions.FFiles["/usr/bin/editor"].FileVersion = "2.3.1.0";
    Processor = std::make_unique<TUIStateProcessor>("/tmp/x", Queue, Config, Services, Idle);
  }
  void AddWindow(TWindowHandle w, int pid, const std::string& title, const std::string& cls, const std::string& exe) {
    Desktop.Fake.Windows[w] = {pid, title, cls, {10, 20, 810, 620}, true};
    Processes.Add(pid, exe);
  }
  TUIState* Focus(TWindowHandle w) { return Processor->ChangeForegroundWindowState("actv", w, Desktop.Fake.Windows[w].Title); }
  std::vector<std::unique_ptr<TUIState>> Drain() {
    std::vector<std::unique_ptr<TUIState>> out;
    while (auto s = Queue.Dequeue()) out.push_back(std::move(s));
    return out;
  }
};

TEST_F(UIStateProcessorTest, SwitchingWindowsQueuesEachStateOnceWithItsElapsedTime) {
  int notified = 0;
  Queue.OnNotify = [&] { ++notified; };
  ASSERT_NE(Focus(A), nullptr);
  Clock.Advance(1500);
  Focus(B);
  Clock.Advance(2500);
  TUIState* current = Focus(A);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Ffwh, A);

  auto q = Drain();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(q[0]->Ffwh, A);
  EXPECT_FLOAT_EQ(q[0]->FElapsedTime, 1.5f);
  EXPECT_EQ(q[0]->FCoreEvent, "actv");
  EXPECT_EQ(q[0]->FStartTime, kStart);
  EXPECT_EQ(q[0]->FExeName, "editor");
  EXPECT_EQ(q[0]->FExePath, "/usr/bin/editor");
  EXPECT_EQ(q[0]->FExeVersion, "2.3.1.0");
  EXPECT_EQ(q[0]->FExePID, 500);
  EXPECT_EQ(q[0]->FParentPID, 1);
  EXPECT_EQ(q[0]->FWindowClass, "Editor");
  EXPECT_EQ(q[0]->FWindowRect, "0:0:1280:1024|10:20:810:620");
  EXPECT_EQ(q[0]->Ffwt, "Report - Editor");
  EXPECT_EQ(q[1]->Ffwh, B);
  EXPECT_FLOAT_EQ(q[1]->FElapsedTime, 2.5f);
  EXPECT_EQ(q[1]->FExeVersion, "");  // no version data
  EXPECT_TRUE(Trace.Has("TUIState.Initialise Unknown File Version for ExePath: /usr/bin/mailerPID: 600"));
}

TEST_F(UIStateProcessorTest, TitleChangeOpensNewStateAndSameTitleChangesNothing) {
  Focus(A);
  Clock.Advance(1000);
  EXPECT_EQ(Processor->ChangeForegroundWindowState("actv", A, "Report - Editor"), nullptr);
  EXPECT_EQ(Queue.Count(), 0u);
  Clock.Advance(1000);
  TUIState* s = Processor->ChangeForegroundWindowState("actv", A, "Report (2) - Editor");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Ffwt, "Report (2) - Editor");
  auto q = Drain();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->Ffwt, "Report - Editor");
  EXPECT_FLOAT_EQ(q[0]->FElapsedTime, 2.0f);
}

TEST_F(UIStateProcessorTest, BusyCursorTimeGoesToTheStateItHappenedIn) {
  Focus(A);
  Clock.Advance(500);
  Processor->ChangeWaitState(true);
  EXPECT_EQ(Processor->GetCurrentWaitFWH(), A);
  Clock.Advance(3000);
  Focus(B);  // the switch ends the wait
  EXPECT_FALSE(Processor->InWaitState());
  EXPECT_EQ(Processor->GetCurrentWaitFWH(), 0u);
  Clock.Advance(1000);
  Focus(A);
  auto q = Drain();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0]->FWaitTime, 3.0f);
  EXPECT_FLOAT_EQ(q[0]->FElapsedTime, 3.5f);
  EXPECT_FLOAT_EQ(q[1]->FWaitTime, 0.0f);
}

TEST_F(UIStateProcessorTest, LaunchTimeIsReportedOncePerProcessOnItsOwnState) {
  Clock.Set(kStart + 8000);  // process 700 started at +5 s
  Focus(C1);
  Clock.Advance(1000);
  Focus(A);
  Clock.Advance(1000);
  Focus(C2);  // second window of the same process
  Clock.Advance(1000);
  Focus(B);
  auto q = Drain();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0]->Ffwh, C1);
  EXPECT_FLOAT_EQ(q[0]->FProgLaunchTime, 3.0f);
  EXPECT_FLOAT_EQ(q[1]->FProgLaunchTime, 0.0f);  // editor started before the agent
  EXPECT_EQ(q[2]->Ffwh, C2);
  EXPECT_FLOAT_EQ(q[2]->FProgLaunchTime, 0.0f);
}

TEST_F(UIStateProcessorTest, WindowAnsweringTooLateCountsOneSecondNotResponding) {
  Processor->CheckIfForegroundWindowIsStillResponding();  // no state: nothing
  Desktop.AnswerAfterMs[A] = 250;
  Desktop.AnswerAfterMs[B] = 150;
  Focus(A);
  Processor->CheckIfForegroundWindowIsStillResponding();
  EXPECT_FLOAT_EQ(Processor->CurrentActiveUIState()->FWindowNotRespondingTime, 1.0f);
  Processor->ChangeWaitState(true);  // not counted while the cursor is busy
  Processor->CheckIfForegroundWindowIsStillResponding();
  Processor->ChangeWaitState(false);
  EXPECT_FLOAT_EQ(Processor->CurrentActiveUIState()->FWindowNotRespondingTime, 1.0f);

  Focus(B);
  Processor->CheckIfForegroundWindowIsStillResponding();
  EXPECT_FLOAT_EQ(Processor->CurrentActiveUIState()->FWindowNotRespondingTime, 0.0f);
  Processor->ChangeForegroundWindowState("actv", B, "Mail (@Window Not Responding@)");
  Processor->CheckIfForegroundWindowIsStillResponding();
  EXPECT_FLOAT_EQ(Processor->CurrentActiveUIState()->FWindowNotRespondingTime, 1.0f);
  auto q = Drain();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0]->FWindowNotRespondingTime, 1.0f);
}

TEST_F(UIStateProcessorTest, IdleClosesTheStateAndIgnoresChangesUntilLeft) {
  Focus(A);
  Clock.Advance(2000);
  Processor->ChangeInactiveState(true);
  EXPECT_EQ(Processor->GetCurrentActiveFWH(), 0u);
  EXPECT_EQ(Focus(B), nullptr);
  Processor->ChangeWaitState(true);
  EXPECT_FALSE(Processor->InWaitState());
  auto q = Drain();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->FElapsedTime, 2.0f);

  Processor->ChangeInactiveState(false);
  EXPECT_EQ(Processor->GetCurrentActiveFWH(), 0u);  // leaving opens nothing
  ASSERT_NE(Focus(B), nullptr);
  EXPECT_EQ(Processor->GetCurrentActiveFWH(), B);
}

TEST_F(UIStateProcessorTest, AppResponseTimeAndSwitchToNoWindow) {
  Desktop.Fake.IdleMs = 400;
  Focus(A);
  Clock.Advance(2000);
  Desktop.Fake.IdleMs = 700;
  TUIState* b = Focus(B);
  EXPECT_FLOAT_EQ(b->FLastUIInputTime, 0.7f);
  EXPECT_FLOAT_EQ(b->FAppResponseTime, 0.7f);
  Clock.Advance(1000);
  TUIState* none = Processor->ChangeForegroundWindowState("actv", 0, "");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->FStartTime, 0);  // handle 0: dropped later
  auto q = Drain();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[1]->FElapsedTime, 1.0f);  // measured to now, not to a zero start
}

TEST_F(UIStateProcessorTest, ExclusionsHoldForBrowsersWhenUrlsAreExcludedToo) {
  std::string errors;
  Config.FromJSON(R"({"BrowserExesList":"firefox-esr","URLsToExcludeList":"*intranet*",)"
                  R"("ExesToExcludeList":"firefox-esr","WindowClassesToExcludeList":"Secret*"})",
                  errors);
  ASSERT_EQ(errors, "");
  AddWindow(0x400, 800, "Firefox", "Navigator", "/usr/lib/firefox-esr/firefox-esr");
  AddWindow(0x500, 900, "Vault", "SecretWindow", "/usr/bin/vault");
  EXPECT_TRUE(Focus(0x400)->FEventFilteredOut);
  EXPECT_TRUE(Focus(0x500)->FEventFilteredOut);
  EXPECT_FALSE(Focus(A)->FEventFilteredOut);
  EXPECT_TRUE(Processor->ChangeForegroundWindowState("actv", 0x999, "gone")->FEventFilteredOut);  // no window
}

}  // namespace
}  // namespace lmr
