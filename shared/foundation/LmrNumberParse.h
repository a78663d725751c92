#pragma once
// Numbers read from text without exceptions: the one way the programs turn outside text into numbers.
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace lmr {

enum class TNumberText {
  Whole,    // nothing may follow the number
  Leading,  // the number may be followed by other text, which is ignored
};

// The number at the start of text, in base 10 for integers. White space before it and a '+' sign are
// taken, as std::stoll and std::stod take them; empty text, no digits, a value out of the type's range
// or (with TNumberText::Whole) anything after the number give no value.
template <class T>
std::optional<T> ParseNumber(std::string_view text, TNumberText mode = TNumberText::Whole) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-' && text[i + 1] != '+') ++i;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  T value{};
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(first, last, value, std::chars_format::general);
  else
    r = std::from_chars(first, last, value, 10);
  if (r.ec != std::errc() || r.ptr == first) return std::nullopt;
  if (mode == TNumberText::Whole && r.ptr != last) return std::nullopt;
  return value;
}

// The number, or fallback when the text holds none (see ParseNumber).
template <class T>
T ParseNumberOr(std::string_view text, T fallback, TNumberText mode = TNumberText::Whole) {
  return ParseNumber<T>(text, mode).value_or(fallback);
}

}  // namespace lmr
