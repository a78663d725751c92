#pragma once
// A time zone with one fixed offset, for tests that must not depend on the machine's zone.
#include "TimeZone.h"

namespace lmr::testing {

class TFixedZone final : public platform::ITimeZone {
public:
  explicit TFixedZone(int32_t offsetSeconds) : FOffset(offsetSeconds) {}
  int32_t OffsetAtUtcSeconds(int64_t, bool* isDst) const override {
    if (isDst) *isDst = false;
    return FOffset;
  }
  int32_t StandardOffsetSeconds(int64_t) const override { return FOffset; }
  int LocalToUtcCandidates(int64_t localSeconds, int64_t out[2]) const override {
    out[0] = localSeconds - FOffset;
    return 1;
  }

private:
  int32_t FOffset;
};

}  // namespace lmr::testing
