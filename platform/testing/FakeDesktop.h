#pragma once
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>

#include "Desktop.h"

namespace lmr::platform::testing {

// Scriptable desktop: tests add windows, set the foreground, cursor, idle time and answers.
class TFakeDesktop final : public IDesktop {
public:
  struct TWindow {
    int64_t Pid = 0;
    std::string Title;
    std::string Class;
    TWindowRect Rect;
    bool Responding = true;
  };
  std::map<TWindowHandle, TWindow> Windows;
  TWindowHandle Foreground = 0;
  TCursorInfo Cursor;
  int64_t IdleMs = 0;
  bool ScreenSaver = false;
  TWindowRect Desktop{0, 0, 1280, 1024};
  int LastPingTimeoutMs = 0;

  std::string BackendName() const override { return "fake desktop"; }
  TWindowHandle GetForegroundWindow() override { return Foreground; }
  bool IsWindow(TWindowHandle w) override { return Windows.count(w) > 0; }
  int64_t GetWindowProcessId(TWindowHandle w) override { return Find(w).Pid; }
  std::string GetWindowTitle(TWindowHandle w) override { return Find(w).Title; }
  std::string GetWindowClass(TWindowHandle w) override { return Find(w).Class; }
  bool GetWindowRect(TWindowHandle w, TWindowRect& rect) override {
    rect = Find(w).Rect;
    return IsWindow(w);
  }
  TWindowRect GetDesktopRect() override { return Desktop; }
  TCursorInfo GetCursor() override { return Cursor; }
  int64_t GetIdleTimeMs() override { return IdleMs; }
  bool IsScreenSaverRunning() override { return ScreenSaver; }
  bool IsWindowResponding(TWindowHandle w, int timeoutMs) override {
    LastPingTimeoutMs = timeoutMs;
    return w == 0 || !IsWindow(w) || Find(w).Responding;
  }

private:
  const TWindow& Find(TWindowHandle w) const {
    static const TWindow none;
    auto it = Windows.find(w);
    return it == Windows.end() ? none : it->second;
  }
};

// A queue with a pollable wake-up descriptor, shared by the fake event sources.
template <typename T>
class TFakeQueue {
public:
  TFakeQueue() : FFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~TFakeQueue() { close(FFd); }
  TFakeQueue(const TFakeQueue&) = delete;
  TFakeQueue& operator=(const TFakeQueue&) = delete;
  void Push(const T& item) {
    std::lock_guard lock(FMutex);
    FItems.push_back(item);
    uint64_t one = 1;
    ssize_t ignored = write(FFd, &one, sizeof one);
    (void)ignored;
  }
  int Fd() const { return FFd; }
  std::vector<T> Drain() {
    std::lock_guard lock(FMutex);
    uint64_t count;
    ssize_t ignored = read(FFd, &count, sizeof count);
    (void)ignored;
    std::vector<T> out(FItems.begin(), FItems.end());
    FItems.clear();
    return out;
  }
  std::vector<T> Wait(int timeoutMs) {
    auto out = Drain();
    if (!out.empty()) return out;
    pollfd pfd{FFd, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) > 0) out = Drain();
    return out;
  }

private:
  int FFd;
  std::mutex FMutex;
  std::deque<T> FItems;
};

// Window events pushed by the test, e.g. Push({winevent::SystemForeground, 0x100}).
class TFakeWindowEventSource final : public IWindowEventSource {
public:
  void Push(const TWinEventRecord& e) { FQueue.Push(e); }
  int WaitFd() const override { return FQueue.Fd(); }
  std::vector<TWinEventRecord> ReadPending() override { return FQueue.Drain(); }
  std::vector<TWinEventRecord> Wait(int timeoutMs) override { return FQueue.Wait(timeoutMs); }

private:
  TFakeQueue<TWinEventRecord> FQueue;
};

}  // namespace lmr::platform::testing
