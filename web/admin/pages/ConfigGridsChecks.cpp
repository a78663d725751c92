#include "ConfigGridsChecks.h"

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <vector>

#include "LmrDateConvLib.h"
#include "LmrLib.h"

namespace lmr {

using namespace text;

namespace {

std::string SkipLeadingSpaces(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool ValidDate(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!InRange(y, 1, 9999) || !InRange(m, 1, 12) || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

bool ValidTime(const std::ssub_match& h, const std::ssub_match& n, const std::ssub_match& s,
               const std::ssub_match& ms) {
  if (!InRange(std::stoi(h.str()), 0, 23) || !InRange(std::stoi(n.str()), 0, 59)) return false;
  if (s.matched && !InRange(std::stoi(s.str()), 0, 59)) return false;
  if (ms.matched && !InRange(std::stoi(ms.str()), 0, 999)) return false;
  return true;
}

}  // namespace

bool IsInt64Text(const std::string& text) {
  std::string s = SkipLeadingSpaces(text);
  if (s.empty()) return false;
  int base = 10;
  size_t start = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    start = 1;
  }
  if (s.compare(start, 1, "$") == 0) {
    base = 16;
    start += 1;
  } else if (s.compare(start, 2, "0x") == 0 || s.compare(start, 2, "0X") == 0) {
    base = 16;
    start += 2;
  }
  if (start >= s.size()) return false;
  for (size_t i = start; i < s.size(); ++i)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(s[i])) : std::isdigit(static_cast<unsigned char>(s[i]))))
      return false;
  errno = 0;
  std::string digits = s.substr(start);
  if (base == 16) {
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, 16);
    return errno == 0 && (negative ? v <= 0x8000000000000000ULL : true);
  }
  std::string signedDigits = (negative ? "-" : "") + digits;
  std::strtoll(signedDigits.c_str(), nullptr, 10);
  return errno == 0;
}

bool IsDecimalText(const std::string& text) {
  static const std::regex re(R"(^\s*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\s*$)");
  return std::regex_match(text, re);
}

bool IsDateTimeText(const std::string& text) {
  static const std::regex dateTime(
      R"(^\s*(\d{1,4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)");
  static const std::regex timeOnly(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?\s*$)");
  std::smatch m;
  if (std::regex_match(text, m, dateTime)) {
    if (!ValidDate(std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()))) return false;
    return !m[4].matched || ValidTime(m[4], m[5], m[6], m[7]);
  }
  if (std::regex_match(text, m, timeOnly)) return ValidTime(m[1], m[2], m[3], m[4]);
  return false;
}

std::string CheckPropertyValue(const std::string& propType, const std::string& value, bool endpoint,
                               bool acceptISO) {
  if (SameText(propType, "boolean")) {
    if (SameText(value, "true") || SameText(value, "false")) return "";
    return "Illegal boolean value. Reverting to original boolean value.";
  }
  if (SameText(propType, "integer")) {
    if (IsInt64Text(value)) return "";
    return "Illegal integer value. Reverting to original integer value.";
  }
  if (SameText(propType, "decimal")) {
    if (IsDecimalText(value)) return "";
    return "Illegal decimal value. Reverting to original decimal value.";
  }
  if (SameText(propType, "datetime")) {
    if (IsDateTimeText(value)) return "";
    if (acceptISO && ConvISO8601ToUTCDateTime(value) != 0) return "";
    return "Illegal date and time value. Reverting to original date and time value.";
  }
  if (endpoint && StartsText("stringchoice", propType)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t bar = propType.find('|', start);
      fields.push_back(propType.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    const std::string choices[3] = {fields[0], fields.size() > 1 ? fields[1] : "", fields.size() > 2 ? fields[2] : ""};
    if (SameText(value, choices[1]) || SameText(value, choices[2])) return "";
    return "Illegal choice. Must be one of \"" + choices[1] + "\" or \"" + choices[2] +
           "\" . Reverting to original value.";
  }
  return "";
}

std::string CheckAlertEventCountThreshold(const std::string& value) {
  std::string s = Trim(value);
  std::string digits;
  for (char c : s)
    if (c != '%') digits += c;
  if (IsDecimalText(digits)) return "";
  return "Illegal decimal value. Reverting to original decimal value.";
}

std::string DeleteRefusal(const TConfigGrid& grid, int64_t rowCount, int64_t rowId) {
  switch (grid.DeleteGuard) {
    case TDeleteGuard::None:
      return "";
    case TDeleteGuard::LastRow:
      return rowCount < 2 ? kCannotDeleteAll : "";
    case TDeleteGuard::LastRowOrMain:
      return (rowId == 1 || rowCount < 2) ? kCannotDeleteMain : "";
  }
  return "";
}

}  // namespace lmr
