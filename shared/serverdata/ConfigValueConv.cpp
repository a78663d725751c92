#include "ConfigValueConv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lmr::configvalue {

std::string LowerCaseAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TrimBlanks(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

bool TryStrToInt64(const std::string& text, int64_t& value) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  if (b == e) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  value = v;
  return true;
}

bool TryStrToInt32(const std::string& text, int32_t& value) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToSingle(const std::string& text, float& value) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  if (b == e) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
  if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
  if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(v);
  return true;
}

bool TryStrToBool(const std::string& text, bool& value) {
  std::string t = LowerCaseAscii(TrimBlanks(text));
  if (t == "true") {
    value = true;
    return true;
  }
  if (t == "false") {
    value = false;
    return true;
  }
  float f = 0;
  if (!TryStrToSingle(t, f)) return false;
  value = f != 0;
  return true;
}

std::string FormatDateTimeText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[48];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

namespace {

// Reads 1..maxDigits decimal digits at p.
bool ReadNumber(const std::string& s, size_t& p, size_t maxDigits, int& out) {
  size_t start = p;
  int v = 0;
  while (p < s.size() && p - start < maxDigits && std::isdigit(static_cast<unsigned char>(s[p]))) v = v * 10 + (s[p++] - '0');
  if (p == start) return false;
  out = v;
  return true;
}

bool DaysInRange(int y, int mo, int d) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = (mo == 2 && !leap) ? 28 : kDays[mo - 1];
  return d <= max;
}

// Date "y-m-d" (or y/m/d), then optionally blank(s) and "h:n[:s[.fff...]]".
bool ParseDateAndTime(const std::string& text, char timeSep, TDateTime& value) {
  const std::string s = TrimBlanks(text);
  size_t p = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  if (!ReadNumber(s, p, 4, y)) return false;
  if (p >= s.size() || (s[p] != '-' && s[p] != '/')) return false;
  char dateSep = s[p++];
  if (!ReadNumber(s, p, 2, mo)) return false;
  if (p >= s.size() || s[p] != dateSep) return false;
  ++p;
  if (!ReadNumber(s, p, 2, d)) return false;
  if (p < s.size()) {
    if (s[p] != timeSep) return false;
    while (p < s.size() && s[p] == timeSep) ++p;
    if (!ReadNumber(s, p, 2, h)) return false;
    if (p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!ReadNumber(s, p, 2, mi)) return false;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!ReadNumber(s, p, 2, sec)) return false;
      if (p < s.size() && s[p] == '.') {
        ++p;
        size_t start = p;
        int scale = 100;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
          if (scale > 0) ms += (s[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        if (p == start) return false;
      }
    }
    if (p != s.size()) return false;
  }
  if (!DaysInRange(y, mo, d) || h > 23 || mi > 59 || sec > 59) return false;
  value = EncodeDateTime(y, mo, d, h, mi, sec, ms);
  return true;
}

}  // namespace

bool TryDateTimeTextToDateTime(const std::string& text, TDateTime& value) { return ParseDateAndTime(text, ' ', value); }

TDateTime DatePropertyValue(const std::string& text, TDateTime def) {
  try {
    TDateTime result = def;
    if (text.find_first_of("Tt") != std::string::npos) result = ConvISO8601ToUTCDateTime(text);
    if (result == 0 && !TryDateTimeTextToDateTime(text, result)) result = 0;
    if (result == 0) {
      int64_t days = 0;
      result = TryStrToInt64(text, days) ? static_cast<TDateTime>(days) : 0;
    }
    return result == 0 ? def : result;
  } catch (const std::exception&) {
    return def;
  }
}

TDateTime DateTimeFromText(const std::string& text, TDateTime def) {
  try {
    TDateTime result = text.empty() ? 0 : ConvISO8601ToUTCDateTime(text);
    if (result == 0 && !TryDateTimeTextToDateTime(text, result)) result = 0;
    if (result == 0) {
      int64_t days = 0;
      result = TryStrToInt64(text, days) ? static_cast<TDateTime>(days) : 0;
    }
    return result == 0 ? def : result;
  } catch (const std::exception&) {
    return def;
  }
}

std::string DateTimeToTimestampText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[48];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

TDateTime TimestampTextToDateTime(const std::string& text) {
  TDateTime v = 0;
  return ParseDateAndTime(text, ' ', v) ? v : 0;
}

void CopyText(const pqxx::field& f, std::string& out) {
  if (!f.is_null()) out = f.c_str();
}

void CopyTime(const pqxx::field& f, TDateTime& out) {
  if (!f.is_null()) out = TimestampTextToDateTime(f.c_str());
}

}  // namespace lmr::configvalue
