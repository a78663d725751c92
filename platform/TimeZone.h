#pragma once
#include <cstdint>
#include <optional>

namespace lmr::platform {

// The local time zone's rules. Offsets are seconds east of UTC.
class ITimeZone {
public:
  virtual ~ITimeZone() = default;
  // Offset from UTC at the given UTC instant, daylight saving included, and whether DST applies.
  virtual int32_t OffsetAtUtcSeconds(int64_t utcSeconds, bool* isDst = nullptr) const = 0;
  // Standard (non-DST) offset of the zone in the year of the given instant.
  virtual int32_t StandardOffsetSeconds(int64_t utcSeconds) const = 0;
  // UTC instants whose local wall clock equals localSeconds (0 = invalid, 1 = normal, 2 = ambiguous).
  virtual int LocalToUtcCandidates(int64_t localSeconds, int64_t out[2]) const = 0;
};

// Reads the process's TZ through the C library (tm_gmtoff, tm_isdst).
ITimeZone& SystemTimeZone();

}  // namespace lmr::platform
