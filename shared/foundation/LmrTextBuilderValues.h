#pragma once
// Value renderings shared by the text builders (numbers, flags).
#include <charconv>
#include <cstdint>
#include <string>

#include "LmrLib.h"

namespace lmr::textbuilder {

inline void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Fixed point, two decimals, "." as separator; "Error" when the value has no such form.
inline void AppendTwoDecimals(std::string& out, double value) { out += FloatToStrTwoDecimals(value); }

inline std::string TwoDecimals(double value) {
  std::string s;
  AppendTwoDecimals(s, value);
  return s;
}

inline const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace lmr::textbuilder
