#pragma once
// Value renderings shared by the text builders (numbers, flags).
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "LmrLib.h"

namespace lmr::textbuilder {

inline void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Fixed point, two decimals, "." as separator; "Error" when the value has no such form. Values
// below 2^53 are rounded here as FloatToStrTwoDecimals rounds them: the exact binary value times 100
// to the nearest integer, ties to even.
inline void AppendTwoDecimals(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const int shift = 1075 - biased;  // value = mantissa / 2^shift
  if (biased == 0x7FF || shift <= 0) {
    out += FloatToStrTwoDecimals(value);
    return;
  }
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (biased ? uint64_t{1} << 52 : 0);
  const int exactShift = biased ? shift : shift - 1;  // subnormals: mantissa / 2^1074
  const uint64_t hundredfold = mantissa * 100;      // below 2^60
  uint64_t cents = 0;
  if (exactShift < 61) {  // else below a half
    const uint64_t half = uint64_t{1} << (exactShift - 1);
    const uint64_t rest = hundredfold & ((half << 1) - 1);
    cents = hundredfold >> exactShift;
    if (rest > half || (rest == half && (cents & 1))) ++cents;
  }
  char buf[32];
  char* p = buf;
  if (bits >> 63) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, cents / 100).ptr;
  const auto fraction = static_cast<unsigned>(cents % 100);
  *p++ = '.';
  *p++ = static_cast<char>('0' + fraction / 10);
  *p++ = static_cast<char>('0' + fraction % 10);
  out.append(buf, p);
}

inline std::string TwoDecimals(double value) {
  std::string s;
  AppendTwoDecimals(s, value);
  return s;
}

inline const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace lmr::textbuilder
