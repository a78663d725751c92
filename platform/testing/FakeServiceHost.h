#pragma once
#include <condition_variable>
#include <mutex>

#include "ServiceHost.h"

namespace lmr::platform::testing {

// Quits are counted; SimulateStopSignal stands for SIGTERM/SIGINT.
class TFakeServiceHost final : public IServiceHost {
public:
  void WaitForQuit() override {
    std::unique_lock<std::mutex> lock(FMutex);
    ++FWaiting;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FPending > 0; });
    --FPending;
    --FWaiting;
  }
  void PostQuit() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FPending;
    ++FQuitsPosted;
    FChanged.notify_all();
  }
  void SimulateStopSignal() {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FPending;
    FChanged.notify_all();
  }
  void WaitUntilWaiting() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FWaiting > 0; });
  }
  int QuitsPosted() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FQuitsPosted;
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FPending = 0;
  int FWaiting = 0;
  int FQuitsPosted = 0;
};

}  // namespace lmr::platform::testing
