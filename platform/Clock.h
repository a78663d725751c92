#pragma once
#include <cstdint>

namespace lmr::platform {

// Wall clock (UTC) and a monotonic tick count; fakes advance time instead of sleeping.
class IClock {
public:
  virtual ~IClock() = default;
  virtual int64_t NowUtcMs() const = 0;     // UTC epoch milliseconds
  virtual int64_t TickMs() const = 0;       // monotonic milliseconds
  virtual void SleepMs(int64_t ms) const = 0;
};

IClock& SystemClock();

}  // namespace lmr::platform
