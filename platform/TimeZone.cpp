#include "TimeZone.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace lmr::platform {
namespace {

// The C library reads the zone's rules again on tzset (a look at the zone file at least, several
// microseconds): once a second notices a changed zone soon enough.
void RefreshZoneRules() {
  static std::atomic<int64_t> lastNs{0};
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t last = lastNs.load(std::memory_order_relaxed);
  if (last != 0 && now - last < 1000000000) return;
  if (lastNs.compare_exchange_strong(last, now, std::memory_order_relaxed)) tzset();
}

class TSystemTimeZone final : public ITimeZone {
public:
  int32_t OffsetAtUtcSeconds(int64_t utcSeconds, bool* isDst = nullptr) const override {
    RefreshZoneRules();
    time_t t = static_cast<time_t>(utcSeconds);
    struct tm lt{};
    localtime_r(&t, &lt);
    if (isDst) *isDst = lt.tm_isdst > 0;
    return static_cast<int32_t>(lt.tm_gmtoff);
  }

  int32_t StandardOffsetSeconds(int64_t utcSeconds) const override {
    bool dst = false;
    int32_t off = OffsetAtUtcSeconds(utcSeconds, &dst);
    if (!dst) return off;
    // Find a non-DST instant in the same year: probe each month.
    for (int m = 0; m < 12; ++m) {
      int64_t probe = utcSeconds + static_cast<int64_t>(m + 1) * 30 * 86400;
      bool pd = false;
      int32_t po = OffsetAtUtcSeconds(probe, &pd);
      if (!pd) return po;
    }
    return off - 3600;
  }

  int LocalToUtcCandidates(int64_t localSeconds, int64_t out[2]) const override {
    // Every offset in use lies within +-18 h; test the offsets seen around the instant.
    int n = 0;
    int32_t offs[2] = {OffsetAtUtcSeconds(localSeconds - 86400), OffsetAtUtcSeconds(localSeconds + 86400)};
    for (int32_t o : offs) {
      int64_t utc = localSeconds - o;
      if (OffsetAtUtcSeconds(utc) == o) {
        bool dup = false;
        for (int i = 0; i < n; ++i) dup = dup || out[i] == utc;
        if (!dup && n < 2) out[n++] = utc;
      }
    }
    if (n == 0) {
      int32_t o = OffsetAtUtcSeconds(localSeconds);
      int64_t utc = localSeconds - o;
      if (OffsetAtUtcSeconds(utc) == o) out[n++] = utc;
    }
    return n;
  }
};
}  // namespace

ITimeZone& SystemTimeZone() {
  static TSystemTimeZone tz;
  return tz;
}

}  // namespace lmr::platform
