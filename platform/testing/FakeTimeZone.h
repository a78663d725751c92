#pragma once
#include <cstdint>

#include "TimeZone.h"

namespace lmr::platform::testing {

// A zone at a fixed offset from UTC, never in daylight saving time. With FRepeatedHour every local
// reading stands for two instants an hour apart, the later first, as in the hour a clock is put back.
class TFakeTimeZone final : public ITimeZone {
public:
  explicit TFakeTimeZone(int32_t offsetSeconds = 0, bool repeatedHour = false)
      : FOffset(offsetSeconds), FRepeatedHour(repeatedHour) {}

  int32_t OffsetAtUtcSeconds(int64_t, bool* isDst) const override {
    if (isDst) *isDst = false;
    return FOffset;
  }
  int32_t StandardOffsetSeconds(int64_t) const override { return FOffset; }
  int LocalToUtcCandidates(int64_t localSeconds, int64_t out[2]) const override {
    out[0] = localSeconds - FOffset;
    if (!FRepeatedHour) return 1;
    out[1] = out[0];
    out[0] += 3600;
    return 2;
  }

  int32_t FOffset;
  bool FRepeatedHour;
};

}  // namespace lmr::platform::testing
