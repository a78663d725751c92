#include "LmrVariant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "LmrLib.h"

namespace lmr {
namespace {

std::string FloatText(double v, int digits) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, digits);
  std::string s(buf, res.ptr);
  size_t e = s.find('e');
  if (e != std::string::npos) {  // 1e+20 -> 1E20, 1e-05 -> 1E-5
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    bool neg = exp[0] == '-';
    exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  return s;
}

std::string DateText(TDateTime v) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(v, y, mo, d, h, mi, s, ms);
  const auto& fs = LmrFormatSettings();
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%04d%c%02d%c%02d", y, fs.DateSeparator, mo, fs.DateSeparator, d);
  std::string text = buf;
  if (h || mi || s) {
    std::snprintf(buf, sizeof(buf), " %02d%c%02d%c%02d", h, fs.TimeSeparator, mi, fs.TimeSeparator, s);
    text += buf;
  }
  return text;
}

bool ParseInt(const std::string& text, int64_t& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  auto res = std::from_chars(b, e, out);
  return b != e && res.ec == std::errc() && res.ptr == e;
}

bool ParseDouble(const std::string& text, double& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  auto res = std::from_chars(b, e, out);
  return b != e && res.ec == std::errc() && res.ptr == e;
}

// yyyy-mm-dd or yyyy/mm/dd, optionally followed by a blank or "T" and hh:nn[:ss[.zzz]].
bool ParseDateText(const std::string& text, TDateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  char sep1 = 0, sep2 = 0;
  int n = 0;
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%n", &y, &sep1, &mo, &sep2, &d, &n) != 5 || sep1 != sep2 ||
      (sep1 != '-' && sep1 != '/'))
    return false;
  std::string rest = text.substr(static_cast<size_t>(n));
  if (!rest.empty()) {
    if (rest[0] != ' ' && rest[0] != 'T') return false;
    int m = 0;
    if (std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &h, &mi, &m) != 2) return false;
    rest = rest.substr(1 + static_cast<size_t>(m));
    if (!rest.empty()) {
      if (std::sscanf(rest.c_str(), ":%2d%n", &s, &m) != 1) return false;
      rest = rest.substr(static_cast<size_t>(m));
      if (!rest.empty() && (std::sscanf(rest.c_str(), ".%3d%n", &ms, &m) != 1 || static_cast<size_t>(m) != rest.size()))
        return false;
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  out = EncodeDateTime(y, mo, d, h, mi, s, ms);
  return true;
}

}  // namespace

TLmrVariant TLmrVariant::Null() { TLmrVariant v; v.Type = TVarType::Null; return v; }
TLmrVariant TLmrVariant::FromSmallint(int16_t x) { TLmrVariant v; v.Type = TVarType::Smallint; v.IntValue = x; return v; }
TLmrVariant TLmrVariant::FromInteger(int32_t x) { TLmrVariant v; v.Type = TVarType::Integer; v.IntValue = x; return v; }
TLmrVariant TLmrVariant::FromInt64(int64_t x) { TLmrVariant v; v.Type = TVarType::Int64; v.IntValue = x; return v; }
TLmrVariant TLmrVariant::FromSingle(float x) { TLmrVariant v; v.Type = TVarType::Single; v.FloatValue = x; return v; }
TLmrVariant TLmrVariant::FromDouble(double x) { TLmrVariant v; v.Type = TVarType::Double; v.FloatValue = x; return v; }
TLmrVariant TLmrVariant::FromCurrency(double x) { TLmrVariant v; v.Type = TVarType::Currency; v.FloatValue = x; return v; }
TLmrVariant TLmrVariant::FromDate(TDateTime x) { TLmrVariant v; v.Type = TVarType::Date; v.FloatValue = x; return v; }
TLmrVariant TLmrVariant::FromBoolean(bool x) { TLmrVariant v; v.Type = TVarType::Boolean; v.BoolValue = x; return v; }
TLmrVariant TLmrVariant::FromString(std::string x) { TLmrVariant v; v.Type = TVarType::String; v.StrValue = std::move(x); return v; }
TLmrVariant TLmrVariant::FromByte(uint8_t x) { TLmrVariant v; v.Type = TVarType::Byte; v.IntValue = x; return v; }
TLmrVariant TLmrVariant::FromArray(std::vector<TLmrVariant> items) {
  TLmrVariant v;
  v.Type = TVarType::Array;
  v.Items = std::move(items);
  return v;
}

bool VarIsBlank(const TLmrVariant& v) {
  return v.Type == TVarType::Empty || v.Type == TVarType::Null || (v.Type == TVarType::String && v.StrValue.empty());
}

std::string VariantElementToAnsiText(const TLmrVariant& v) {
  switch (v.Type) {
    case TVarType::Smallint:
    case TVarType::Integer:
    case TVarType::Int64: return std::to_string(v.IntValue);
    case TVarType::Single: return FloatText(v.FloatValue, 7);
    case TVarType::Double:
    case TVarType::Currency: return FloatText(v.FloatValue, 15);
    case TVarType::Date: return DateText(v.FloatValue);
    case TVarType::Boolean: return v.BoolValue ? "True" : "False";
    case TVarType::String: return v.StrValue;
    case TVarType::Byte: return std::string(1, static_cast<char>(v.IntValue));
    case TVarType::Array: return VariantArrayToAnsiText(v);
    default: return "";
  }
}

std::string VariantArrayToAnsiText(const TLmrVariant& array) {
  std::string text = "[";
  for (size_t i = 0; i < array.Items.size(); ++i) text += (i ? "|" : "") + VariantElementToAnsiText(array.Items[i]);
  return text + "]";
}

std::string VariantToAnsiText(const TLmrVariant& v) { return VariantElementToAnsiText(v); }

int VarToIntDef(const TLmrVariant& v, int defaultValue) {
  int64_t n = 0;
  if (!ParseInt(text::Trim(VariantToAnsiText(v)), n) || n < INT32_MIN || n > INT32_MAX) return defaultValue;
  return static_cast<int>(n);
}

bool VarToBoolDef(const TLmrVariant& v, bool defaultValue) {
  std::string t = text::LowerCase(text::Trim(VariantToAnsiText(v)));
  if (t == "true") return true;
  if (t == "false") return false;
  double d = 0;
  if (ParseDouble(t, d)) return d != 0;
  return defaultValue;
}

TDateTime VarToDateTimeDef(const TLmrVariant& v, TDateTime defaultValue) {
  switch (v.Type) {
    case TVarType::Date:
    case TVarType::Double:
    case TVarType::Single:
    case TVarType::Currency: return std::isfinite(v.FloatValue) ? v.FloatValue : defaultValue;
    case TVarType::Smallint:
    case TVarType::Integer:
    case TVarType::Int64:
    case TVarType::Byte: return static_cast<TDateTime>(v.IntValue);
    case TVarType::String: {
      TDateTime t = 0;
      return ParseDateText(text::Trim(v.StrValue), t) ? t : defaultValue;
    }
    default: return defaultValue;
  }
}

}  // namespace lmr
