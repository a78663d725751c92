#pragma once
// Calendar-aligned periods shared by the alert checks, the report writer and report e-mail.
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace lmr {

enum class TPeriodUnit { Year, Month, Week, Day, Hour, Minute, Invalid };

// "year", "month", "week", "day", "hour", "minute" ignoring case; anything else is Invalid.
TPeriodUnit ParsePeriodUnit(const std::string& unit);

// End of the period that starts at start: start truncated to its unit plus frequency units.
TDateTime CalcPeriodEnd(TDateTime start, TPeriodUnit unit, int frequency);

struct TPeriod {
  TDateTime Start = 0;
  TDateTime End = 0;
};

// Every period from lastCheck whose end lies before now, in order (catching up after downtime).
// maxPeriods bounds one call; the next call continues from the last end returned.
std::vector<TPeriod> DuePeriods(TDateTime lastCheck, TDateTime now, TPeriodUnit unit, int frequency,
                                size_t maxPeriods = 100000);

// A last check time that was never set (a date in 1899 or earlier).
bool IsUnsetCheckTime(TDateTime value);

// Truncates a date-time to the whole hour.
TDateTime TruncateToHour(TDateTime value);

}  // namespace lmr
