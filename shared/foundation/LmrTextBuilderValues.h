#pragma once
// Value renderings shared by the text builders (numbers, flags).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace lmr::textbuilder {

inline void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Fixed point, two decimals, "." as separator; "Error" when the value has no such form.
inline void AppendTwoDecimals(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "Error";
    return;
  }
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) {
    out += "Error";
    return;
  }
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  if (text == "-0.00") text = "0.00";
  out += text;
}

inline std::string TwoDecimals(double value) {
  std::string s;
  AppendTwoDecimals(s, value);
  return s;
}

inline const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace lmr::textbuilder
