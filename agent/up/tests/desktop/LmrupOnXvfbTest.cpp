// The whole Lmrup program as a process on a virtual X display, posting to the hub's listener.
// The test plays the window manager and owns the windows' processes.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "HubFixture.h"
#include "TestDisplay.h"
#include "TestWindowManager.h"

namespace lmr::testing {
namespace {

using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point from, TSteady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Keeps what the hub hands on, readable from the test thread.
class TEventRecorder : public IHubModule {
public:
  struct TSeen {
    std::string Type, Exe, Class, Title;
    int64_t ExePid = 0;
    float Active = 0, Wait = 0;
  };
  void StartUp(THubState& hub, THubStartStage stage) override {
    if (stage != THubStartStage::AgentsAndUploadQueue) return;
    hub.EventQueue.SetHandler([this](std::unique_ptr<TLmrEvent> e) {
      std::lock_guard<std::mutex> lock(FLock);
      FSeen.push_back({e->FEventType, e->FExeName, e->FWindowClass, e->FWindowTitle, e->FExePID, e->FActiveTime,
                       e->FCursorWaitTime});
    });
  }
  void UploadTimerFired(THubState&) override {}
  void MaintenanceTimerFired(THubState&) override {}
  void Stop(THubState&) override {}
  std::vector<TSeen> Of(const std::string& type) {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<TSeen> out;
    for (const auto& s : FSeen)
      if (s.Type == type) out.push_back(s);
    return out;
  }
  bool WaitFor(const std::string& type, size_t count, int seconds) {
    auto end = TSteady::now() + std::chrono::seconds(seconds);
    while (TSteady::now() < end) {
      if (Of(type).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  std::mutex FLock;
  std::vector<TSeen> FSeen;
};

class LmrupOnXvfbTest : public THubFixture {
protected:
  void SetUp() override {
    THubFixture::SetUp();
    std::string error;
    ASSERT_TRUE(FXvfb.Start(error)) << error;  // sets DISPLAY for the agent too
    FDpy = XOpenDisplay(FXvfb.Display().c_str());
    ASSERT_NE(FDpy, nullptr);
    Wm = std::make_unique<TTestWindowManager>(FDpy);
    for (const char* dir : {"agent", "apps", "home", "run"}) fs::create_directories(Root / dir);
  }
  void TearDown() override {
    FAgent.Stop(SIGKILL);
    for (auto& app : FApps) app.Stop(SIGKILL);
    if (FDpy) XCloseDisplay(FDpy);
    FXvfb.Stop();
    THubFixture::TearDown();
  }

  // A program named `name` (a copy of sleep) whose pid a window carries.
  pid_t StartApp(const std::string& name) {
    fs::copy_file("/bin/sleep", Root / "apps" / name, fs::copy_options::overwrite_existing);
    FApps.emplace_back();
    pid_t pid = FApps.back().Start({(Root / "apps" / name).string(), "600"}, {}, "/dev/null");
    FApps.back().Release();
    return pid;
  }
  TSteady::time_point Activate(Window win) {
    Wm->Activate(win);
    return TSteady::now();
  }
  TSteady::time_point SetCursor(Window win, const char* name) {
    Wm->SetCursor(win, name);
    return TSteady::now();
  }

  void StartAgent() {
    Port = FreeLoopbackPort();
    WriteConfig(ConfigWithPort(Port));
    Hub = std::make_unique<TLmrhubSvc>(Platform(), [this](int code) { ExitCodes.push_back(code); });
    Hub->AddModule(Recorder);
    ASSERT_TRUE(Hub->StartUp());
    ASSERT_TRUE(Hub->ListenerActive());

    // The agent reads its settings beside its binary.
    fs::copy_file(LMR_LMRUP_BIN, Root / "agent" / "Lmrup");
    std::ofstream(Root / "agent" / "EndpointConfig.json")
        << "{\"LmrHubDataPort\":" << Port << ",\"LmrHubDebugEnabled\":true,\"LmrHubDebugReportingLevel\":1"
        << ",\"IncludeNonBrowserWindowTitle\":true,\"LmrUpUIInactiveTimeout\":600}";
    const std::string home = (Root / "home").string();
    pid_t pid = FAgent.Start({(Root / "agent" / "Lmrup").string()},
                             {"HOME=" + home, "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + (Root / "run").string()},
                             (Root / "agent.log").string());
    ASSERT_GT(pid, 0);
    // The hub knows the agent's process as alice's, in session 3.
    Processes.FOwners[pid] = {"alice", "pc1"};
    Sessions.SetPidSession(pid, 3);
    Sessions.AddSession(3, "alice", 1000, Clock.NowUtcMs() - 60000);
    FAgent.Release();
  }
  bool WaitUntilLogged(const std::string& text, int seconds) const {
    auto end = TSteady::now() + std::chrono::seconds(seconds);
    while (TSteady::now() < end) {
      if (AgentLog().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string AgentLog() const {
    std::ifstream in(Root / "agent.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  platform::testing::TXvfb FXvfb;
  Display* FDpy = nullptr;
  std::unique_ptr<TTestWindowManager> Wm;
  std::list<TGatedProcess> FApps;
  TGatedProcess FAgent;
  TEventRecorder Recorder;
  uint16_t Port = 0;
};

// Waits past the agent's one-second moratorium on window and cursor changes.
void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST_F(LmrupOnXvfbTest, ActiveTimeEventsCarryExecutableClassTitleAndWaitTime) {
  pid_t editorPid = StartApp("editor");
  pid_t mailerPid = StartApp("mailer");
  // Side by side, the pointer over the editor.
  Window editor = Wm->CreateWindow(0, 0, editorPid, "Editor", "Report - Editor");
  Window mailer = Wm->CreateWindow(600, 0, mailerPid, "Mailer", "Inbox - Mail");
  Wm->MovePointer(200, 200);
  SetCursor(editor, "left_ptr");

  StartAgent();
  // Window events count once the agent has its session from the hub and watches the display.
  ASSERT_TRUE(WaitUntilLogged("WinEvent: FHID", 30)) << AgentLog();

  // The agent looks up each program's package the first time it sees it (seconds on a busy
  // machine): both programs are seen once before the measured part.
  Activate(mailer);
  ASSERT_TRUE(WaitUntilLogged("apps/mailer", 30)) << AgentLog();
  Pause(1.2);
  Activate(editor);
  ASSERT_TRUE(WaitUntilLogged("apps/editor", 30)) << AgentLog();
  Pause(1.2);
  auto mailerOn = Activate(mailer);
  Pause(1.5);
  auto editorOn = Activate(editor);
  Pause(1.5);
  auto busyOn = SetCursor(editor, "watch");
  Pause(2.0);
  auto busyOff = SetCursor(editor, "left_ptr");
  Pause(1.5);
  auto mailerAgain = Activate(mailer);
  Pause(1.5);
  auto renamed = TSteady::now();
  Wm->UserInput();
  Wm->SetTitle(mailer, "Inbox (1) - Mail");
  Pause(1.5);
  auto editorAgain = Activate(editor);
  ASSERT_TRUE(Recorder.WaitFor("ActiveTime", 6, 30)) << AgentLog();

  struct TExpected {
    const char* Exe;
    pid_t Pid;
    const char* Class;
    const char* Title;
    double Active, Wait;
  } const expected[] = {
      {"mailer", mailerPid, "Mailer", "Inbox - Mail", Seconds(mailerOn, editorOn), 0},
      {"editor", editorPid, "Editor", "Report - Editor", Seconds(editorOn, mailerAgain), Seconds(busyOn, busyOff)},
      {"mailer", mailerPid, "Mailer", "Inbox - Mail", Seconds(mailerAgain, renamed), 0},
      {"mailer", mailerPid, "Mailer", "Inbox (1) - Mail", Seconds(renamed, editorAgain), 0},
  };
  auto active = Recorder.Of("ActiveTime");
  ASSERT_EQ(active.size(), 6u) << AgentLog();
  EXPECT_EQ(active[0].Exe, "mailer");
  EXPECT_EQ(active[1].Exe, "editor");
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].Title);
    const auto& got = active[i + 2];
    EXPECT_EQ(got.Exe, expected[i].Exe);
    EXPECT_EQ(got.ExePid, expected[i].Pid);
    EXPECT_EQ(got.Class, expected[i].Class);
    EXPECT_EQ(got.Title, expected[i].Title);
    // Real time on both sides: the agent sees each change within a poll of the X connection.
    EXPECT_NEAR(got.Active, expected[i].Active, 0.5);
    EXPECT_NEAR(got.Wait, expected[i].Wait, 0.5);
  }
  EXPECT_EQ(FAgent.Stop(SIGTERM), 0) << AgentLog();
}

// Without a display the agent says why on its error output and ends with a non-zero code.
TEST(LmrupWithoutDisplayTest, SaysSoAndExitsWithAnError) {
  const fs::path dir = fs::temp_directory_path() / ("lmr_nodisplay_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(LMR_LMRUP_BIN, dir / "Lmrup", fs::copy_options::overwrite_existing);
  TGatedProcess agent;
  ASSERT_GT(agent.Start({(dir / "Lmrup").string()},
                        {"DISPLAY=", "HOME=" + dir.string(), "XDG_DATA_HOME=" + dir.string(),
                         "XDG_RUNTIME_DIR=" + dir.string()},
                        (dir / "agent.log").string()),
            0);
  EXPECT_EQ(agent.Stop(0), 1);  // signal 0: only waits for the end
  std::ifstream in(dir / "agent.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Lmrup Error: no desktop: cannot open X display"), std::string::npos) << log;
  EXPECT_EQ(log.find("unrecognised"), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lmr::testing
