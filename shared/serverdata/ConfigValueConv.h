#pragma once
// Text <-> value conversions shared by the property tables, definition records and logon store.
#include <cstdint>
#include <string>

#include <pqxx/pqxx>

#include "LmrDateConvLib.h"

namespace lmr::configvalue {

// Whole numbers: optional sign and decimal digits, blanks around allowed; false when out of range.
bool TryStrToInt32(const std::string& text, int32_t& value);
bool TryStrToInt64(const std::string& text, int64_t& value);
// "." as decimal separator whatever the locale.
bool TryStrToSingle(const std::string& text, float& value);
// "true"/"false" in any letter case, or a number (0 false, other true).
bool TryStrToBool(const std::string& text, bool& value);

// The program's date and time text ("yyyy-mm-dd hh:nn:ss"); used where a date is shown or kept as text.
std::string FormatDateTimeText(TDateTime value);
// Reads that form (time part optional, "/" also accepted between date parts); false otherwise.
bool TryDateTimeTextToDateTime(const std::string& text, TDateTime& value);

// Typed read of a date property: starts from the default, takes ISO 8601 when the text has a T;
// while the result is 0 tries the program's date text, then a day number; 0 at the end gives the default.
TDateTime DatePropertyValue(const std::string& text, TDateTime def);
// The same without the default short-cut: ISO 8601, date text, day number, else the default.
TDateTime DateTimeFromText(const std::string& text, TDateTime def);

// SQL timestamp (without time zone) texts as PostgreSQL writes and reads them.
std::string DateTimeToTimestampText(TDateTime value);
// "YYYY-MM-DD HH:MM:SS[.ffffff]"; 0 when the text is empty or not such a time stamp.
TDateTime TimestampTextToDateTime(const std::string& text);

std::string LowerCaseAscii(std::string text);
std::string TrimBlanks(const std::string& text);

// Row fields into record members; a NULL field leaves the member unchanged.
void CopyText(const pqxx::field& f, std::string& out);
void CopyTime(const pqxx::field& f, TDateTime& out);
template <typename T>
void CopyValue(const pqxx::field& f, T& out) {
  if (!f.is_null()) out = f.as<T>();
}

}  // namespace lmr::configvalue
