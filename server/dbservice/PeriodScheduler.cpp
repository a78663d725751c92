#include "PeriodScheduler.h"

#include <algorithm>
#include <cctype>

namespace lmr {

TPeriodUnit ParsePeriodUnit(const std::string& unit) {
  std::string u;
  for (char c : unit) u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (u == "year") return TPeriodUnit::Year;
  if (u == "month") return TPeriodUnit::Month;
  if (u == "week") return TPeriodUnit::Week;
  if (u == "day") return TPeriodUnit::Day;
  if (u == "hour") return TPeriodUnit::Hour;
  if (u == "minute") return TPeriodUnit::Minute;
  return TPeriodUnit::Invalid;
}

namespace {
TDateTime AddMonths(int year, int month, int months) {
  int total = year * 12 + (month - 1) + months;
  return EncodeDateTime(total / 12, total % 12 + 1, 1);
}
}  // namespace

TDateTime CalcPeriodEnd(TDateTime start, TPeriodUnit unit, int frequency) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(start, y, mo, d, h, mi, s, ms);
  switch (unit) {
    case TPeriodUnit::Year: return AddMonths(y, mo, 12 * frequency);
    case TPeriodUnit::Month: return AddMonths(y, mo, frequency);
    case TPeriodUnit::Week: return EncodeDateTime(y, mo, d) + 7.0 * frequency;
    case TPeriodUnit::Day: return EncodeDateTime(y, mo, d) + 1.0 * frequency;
    case TPeriodUnit::Hour: return EncodeDateTime(y, mo, d, h) + frequency / 24.0;
    case TPeriodUnit::Minute: return EncodeDateTime(y, mo, d, h, mi) + frequency / 1440.0;
    case TPeriodUnit::Invalid: break;
  }
  return start;
}

std::vector<TPeriod> DuePeriods(TDateTime lastCheck, TDateTime now, TPeriodUnit unit, int frequency,
                                size_t maxPeriods) {
  std::vector<TPeriod> out;
  if (unit == TPeriodUnit::Invalid || frequency <= 0) return out;
  TDateTime start = lastCheck;
  while (out.size() < maxPeriods) {
    TDateTime end = CalcPeriodEnd(start, unit, frequency);
    // Compare at millisecond resolution so rounding never repeats or skips a period.
    if (DateTimeToEpochMilli(end) >= DateTimeToEpochMilli(now) || DateTimeToEpochMilli(end) <= DateTimeToEpochMilli(start))
      break;
    out.push_back({start, end});
    start = end;
  }
  return out;
}

bool IsUnsetCheckTime(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return y <= 1899;
}

TDateTime TruncateToHour(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return EncodeDateTime(y, mo, d, h);
}

}  // namespace lmr
