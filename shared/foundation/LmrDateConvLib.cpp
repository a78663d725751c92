#include "LmrDateConvLib.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "Clock.h"
#include "Debug.h"
#include "TimeZone.h"

namespace lmr {
namespace {
platform::IClock* GClock = nullptr;
platform::ITimeZone* GZone = nullptr;

platform::IClock& Clock() { return GClock ? *GClock : platform::SystemClock(); }
platform::ITimeZone& Zone() { return GZone ? *GZone : platform::SystemTimeZone(); }

// Days from civil (proleptic Gregorian), relative to 1970-01-01.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

void Warn(const std::string& routine, const std::string& message) { ReportFailure(routine, message, etWarning, ": "); }

int Digits(const std::string& s, size_t& pos, size_t count) {
  if (pos + count > s.size()) throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
    v = v * 10 + (c - '0');
  }
  pos += count;
  return v;
}
}  // namespace

void SetDateConvSources(platform::IClock* clock, platform::ITimeZone* zone) {
  GClock = clock;
  GZone = zone;
}

int64_t DateTimeToEpochMilli(TDateTime value) {
  return static_cast<int64_t>(std::nearbyint((value - UnixDateDelta) * static_cast<double>(MSecsPerDay)));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t msOfDay = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + ms;
  return ConvEpochTimeMilliToUTCDateTime(days * MSecsPerDay + msOfDay);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms) {
  int64_t epoch = DateTimeToEpochMilli(value);
  int64_t days = epoch >= 0 ? epoch / MSecsPerDay : -((-epoch + MSecsPerDay - 1) / MSecsPerDay);
  int64_t rest = epoch - days * MSecsPerDay;
  CivilFromDays(days, year, month, day);
  hour = static_cast<int>(rest / 3600000);
  minute = static_cast<int>(rest / 60000 % 60);
  second = static_cast<int>(rest / 1000 % 60);
  ms = static_cast<int>(rest % 1000);
}

int GetDaylightSavingBiasInt() {
  try {
    bool dst = false;
    int64_t now = Clock().NowUtcMs() / 1000;
    int32_t off = Zone().OffsetAtUtcSeconds(now, &dst);
    if (!dst) return 0;
    int32_t diffMin = (off - Zone().StandardOffsetSeconds(now)) / 60;  // daylight bias = -diffMin
    return diffMin / 60;
  } catch (const std::exception& e) {
    Warn("GetDaylightSavingBiasInt", e.what());
    return 0;
  }
}

int GetTimeZoneBiasInt() {
  try {
    int64_t now = Clock().NowUtcMs() / 1000;
    int32_t stdMin = Zone().StandardOffsetSeconds(now) / 60;
    return stdMin / 60 + GetDaylightSavingBiasInt();  // toward zero, as the bias in minutes / -60
  } catch (const std::exception& e) {
    Warn("GetTimeZoneBiasInt", e.what());
    return 0;
  }
}

int64_t GetNowAsUTCEpochTimeMilli() {
  try {
    return Clock().NowUtcMs();
  } catch (const std::exception& e) {
    Warn("GetNowAsUTCEpochTimeMilli", e.what());
    return 0;
  }
}

TDateTime ConvEpochTimeMilliToUTCDateTime(int64_t epochMs) {
  return static_cast<double>(epochMs) / static_cast<double>(MSecsPerDay) + UnixDateDelta;
}

std::string DateTimeToISO8601UTC(TDateTime utc) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(utc, y, mo, d, h, mi, s, ms);
  char buf[40];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms);
  return buf;
}

std::string ConvDateTimeToISO8601(TDateTime utc) {
  try {
    if (!std::isfinite(utc)) throw std::invalid_argument("Invalid date-time value");
    return DateTimeToISO8601UTC(utc);
  } catch (const std::exception& e) {
    Warn("ConvDateTimeToISO8601", e.what());
    return "";
  }
}

TDateTime ParseISO8601(const std::string& text) {
  size_t p = 0;
  const std::string& s = text;
  int y = Digits(s, p, 4);
  if (p >= s.size() || s[p] != '-') throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
  ++p;
  int mo = Digits(s, p, 2);
  if (p >= s.size() || s[p] != '-') throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
  ++p;
  int d = Digits(s, p, 2);
  int h = 0, mi = 0, sec = 0, ms = 0;
  int64_t offsetMin = 0;
  if (p < s.size() && (s[p] == 'T' || s[p] == 't' || s[p] == ' ')) {
    ++p;
    if (p < s.size()) {
      h = Digits(s, p, 2);
      if (p < s.size() && s[p] == ':') {
        ++p;
        mi = Digits(s, p, 2);
        if (p < s.size() && s[p] == ':') {
          ++p;
          sec = Digits(s, p, 2);
          if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
            ++p;
            size_t start = p;
            int frac = 0, digits = 0;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
              if (digits < 3) {
                frac = frac * 10 + (s[p] - '0');
                ++digits;
              }
              ++p;
            }
            if (p == start) throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
            while (digits < 3) {
              frac *= 10;
              ++digits;
            }
            ms = frac;
          }
        }
      }
    }
    if (p < s.size()) {
      if (s[p] == 'Z' || s[p] == 'z') {
        ++p;
      } else if (s[p] == '+' || s[p] == '-') {
        int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh = Digits(s, p, 2), om = 0;
        if (p < s.size() && s[p] == ':') ++p;
        if (p < s.size()) om = Digits(s, p, 2);
        offsetMin = sign * (oh * 60 + om);
      }
    }
  }
  if (p != s.size()) throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || sec > 60)
    throw std::invalid_argument("'" + s + "' is not a valid ISO 8601 date");
  TDateTime v = EncodeDateTime(y, mo, d, h, mi, sec, ms);
  return v - static_cast<double>(offsetMin) / 1440.0;
}

TDateTime ConvISO8601ToUTCDateTime(const std::string& text) {
  try {
    bool hasZT = false;
    for (char c : text) hasZT = hasZT || c == 'Z' || c == 'z' || c == 'T' || c == 't';
    return ParseISO8601(hasZT ? text : text + "T");
  } catch (const std::exception& e) {
    Warn("ConvISO8601ToUTCDateTime", e.what());
    return 0;
  }
}

TDateTime NowUTCDateTime() { return ConvEpochTimeMilliToUTCDateTime(Clock().NowUtcMs()); }

TDateTime UTCToLocalDateTime(TDateTime utc) {
  int64_t ms = DateTimeToEpochMilli(utc);
  int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return utc + static_cast<double>(Zone().OffsetAtUtcSeconds(secs)) / 86400.0;
}

TDateTime NowLocalDateTime() { return UTCToLocalDateTime(NowUTCDateTime()); }

std::string ConvDateTimeToUTCISO8601(TDateTime local) {
  try {
    try {
      int64_t localMs = DateTimeToEpochMilli(local);
      int64_t localSecs = localMs >= 0 ? localMs / 1000 : -((-localMs + 999) / 1000);
      int64_t candidates[2] = {0, 0};
      int n = Zone().LocalToUtcCandidates(localSecs, candidates);
      bool dst = false;
      int32_t offset = 0;
      if (n >= 1) offset = Zone().OffsetAtUtcSeconds(candidates[0], &dst);
      else offset = Zone().OffsetAtUtcSeconds(localSecs, &dst);
      if (n == 0)
        WriteErrorOrDiagnosticEntry("lttInvalid - This should never happen when the time is coming from the system.", 0, 2);
      else if (n == 2)
        WriteErrorOrDiagnosticEntry("lttAmbiguous - Current time is ambiguous.", 0, 2);
      else if (dst)
        WriteErrorOrDiagnosticEntry("lttDaylight - Current time is Daylight.", 0, 2);
      else
        WriteErrorOrDiagnosticEntry("lttStandard - Current time is Standard.", 0, 2);
      return ConvDateTimeToISO8601(local - static_cast<double>(offset) / 86400.0);
    } catch (const std::exception& e) {
      Warn("ConvDateTimeToUTCISO8601-1", e.what());
      return ConvDateTimeToISO8601(local);
    }
  } catch (const std::exception& e) {
    Warn("ConvDateTimeToUTCISO8601-2", e.what());
    return "";
  }
}

std::string FormatUploadDate(TDateTime value) {
  try {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    if (y < 2000) return "";
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    char buf[96];
    // The locale's short date and long time.
    size_t n = strftime(buf, sizeof(buf), "%x %X", &t);
    return std::string(buf, n);
  } catch (const std::exception& e) {
    Warn("FormatUploadDate", e.what());
    return "";
  }
}

}  // namespace lmr
