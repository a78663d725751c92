#include "Clock.h"

#include <chrono>
#include <thread>

namespace lmr::platform {
namespace {
class TSystemClock final : public IClock {
public:
  int64_t NowUtcMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  int64_t TickMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(int64_t ms) const override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};
}  // namespace

IClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace lmr::platform
