#pragma once
// Date-time values are day numbers: days since 1899-12-30, time of day as the fraction.
#include <cstdint>
#include <string>

namespace lmr::platform {
class IClock;
class ITimeZone;
}  // namespace lmr::platform

namespace lmr {

using TDateTime = double;
constexpr double UnixDateDelta = 25569.0;  // day number of 1970-01-01
constexpr int64_t MSecsPerDay = 86400000;

// Clock and zone the routines use; null restores the system ones (tests inject fakes).
void SetDateConvSources(platform::IClock* clock, platform::ITimeZone* zone);

int GetDaylightSavingBiasInt();
int GetTimeZoneBiasInt();
int64_t GetNowAsUTCEpochTimeMilli();
TDateTime ConvEpochTimeMilliToUTCDateTime(int64_t epochMs);
std::string ConvDateTimeToISO8601(TDateTime utc);
TDateTime ConvISO8601ToUTCDateTime(const std::string& text);
std::string FormatUploadDate(TDateTime value);
std::string DateTimeToISO8601UTC(TDateTime utc);
std::string ConvDateTimeToUTCISO8601(TDateTime local);

// Helpers over the day-number form.
int64_t DateTimeToEpochMilli(TDateTime value);  // rounded to the millisecond
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms);
TDateTime NowLocalDateTime();  // local wall clock
TDateTime NowUTCDateTime();
TDateTime UTCToLocalDateTime(TDateTime utc);
// Throws std::invalid_argument when the text is not ISO 8601.
TDateTime ParseISO8601(const std::string& text);

}  // namespace lmr
