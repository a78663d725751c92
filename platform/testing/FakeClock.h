#pragma once
#include <atomic>

#include "Clock.h"

namespace lmr::platform::testing {

class TFakeClock final : public IClock {
public:
  explicit TFakeClock(int64_t nowUtcMs = 1700000000000LL) : FNow(nowUtcMs), FTick(1000000) {}
  int64_t NowUtcMs() const override { return FNow.load(); }
  int64_t TickMs() const override { return FTick.load(); }
  void SleepMs(int64_t ms) const override { Advance(ms); }
  void Advance(int64_t ms) const {
    FNow += ms;
    FTick += ms;
  }
  void Set(int64_t nowUtcMs) { FNow = nowUtcMs; }

private:
  mutable std::atomic<int64_t> FNow;
  mutable std::atomic<int64_t> FTick;
};

}  // namespace lmr::platform::testing
