#include "LmrupEventLoop.h"

#include <algorithm>

#include "Clock.h"
#include "Descriptors.h"

namespace lmr {

void TLoopTimer::SetInterval(int64_t ms) {
  FIntervalMs = ms;
  if (FEnabled) FDue = FClock.TickMs() + FIntervalMs;
}

void TLoopTimer::SetEnabled(bool value) {
  FEnabled = value;
  if (value) FDue = FClock.TickMs() + FIntervalMs;
}

TLmrupEventLoop::TLmrupEventLoop(const platform::IClock& clock) : FClock(clock) {}

void TLmrupEventLoop::AddFd(int fd, std::function<void()> onReadable) {
  if (fd >= 0) FFds.emplace_back(fd, std::move(onReadable));
}

TLoopTimer& TLmrupEventLoop::AddTimer(const std::string& name, int64_t intervalMs, std::function<void()> onTimer) {
  FTimers.push_back(TLoopTimer(FClock));
  auto& t = FTimers.back();
  t.Name = name;
  t.FIntervalMs = intervalMs;
  t.OnTimer = std::move(onTimer);
  return t;
}

void TLmrupEventLoop::RunOnce(int maxWaitMs) {
  int64_t wait = maxWaitMs;
  int64_t now = FClock.TickMs();
  for (const auto& t : FTimers)
    if (t.FEnabled) wait = std::min<int64_t>(wait, std::max<int64_t>(0, t.FDue - now));
  std::vector<int> waitFds;
  for (const auto& [fd, handler] : FFds) waitFds.push_back(fd);
  std::vector<bool> ready;
  if (platform::WaitReadable(waitFds, static_cast<int>(std::max<int64_t>(0, wait)), ready) > 0) {
    auto fds = FFds;  // a handler may add descriptors
    for (size_t i = 0; i < ready.size() && !FTerminated; ++i)
      if (ready[i]) fds[i].second();
  }
  if (!FTerminated) FireDueTimers();
}

void TLmrupEventLoop::FireDueTimers() {
  for (auto& t : FTimers) {
    if (FTerminated) return;
    if (!t.FEnabled || FClock.TickMs() < t.FDue) continue;
    t.FDue = FClock.TickMs() + t.FIntervalMs;
    if (t.OnTimer) t.OnTimer();
  }
}

void TLmrupEventLoop::Run() {
  while (!FTerminated) RunOnce(1000);
}

}  // namespace lmr
