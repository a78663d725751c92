#pragma once
// Hooks driven by the test: records every install and removal and replays event tuples to the
// installed hooks.
#include <vector>

#include "WinEventHooks.h"

namespace lmr::testing {

class TFakeWinEventHooks final : public IWinEventHooks {
public:
  struct TInstall {
    THookHandle Handle;
    uint32_t EventMin, EventMax;
    TWinEventProc Proc;
    uint32_t Process, Thread, Flags;
    bool Installed;
  };
  std::vector<TInstall> Installs;  // in order, removed ones marked not installed
  bool FailInstall = false;

  THookHandle SetWinEventHook(uint32_t eventMin, uint32_t eventMax, TWinEventProc proc, uint32_t process,
                              uint32_t thread, uint32_t flags) override {
    if (FailInstall) return 0;
    Installs.push_back({FNext, eventMin, eventMax, proc, process, thread, flags, true});
    return FNext++;
  }
  bool UnhookWinEvent(THookHandle hook) override {
    for (auto& i : Installs)
      if (i.Handle == hook && i.Installed) {
        i.Installed = false;
        return true;
      }
    return false;
  }
  int WaitFd() const override { return -1; }
  void DeliverPending() override {}

  int ActiveCount() const {
    int n = 0;
    for (const auto& i : Installs) n += i.Installed ? 1 : 0;
    return n;
  }
  const TInstall* Active() const {
    for (const auto& i : Installs)
      if (i.Installed) return &i;
    return nullptr;
  }
  // Calls every installed hook whose range holds the event.
  void Replay(const std::vector<platform::TWinEventRecord>& records) {
    for (const auto& r : records) {
      auto copy = Installs;
      for (const auto& i : copy)
        if (i.Installed && r.Event >= i.EventMin && r.Event <= i.EventMax)
          i.Proc(i.Handle, r.Event, r.Window, r.ObjectID, r.ChildID, r.ThreadID, r.EventTime);
    }
  }

private:
  THookHandle FNext = 100;
};

}  // namespace lmr::testing
