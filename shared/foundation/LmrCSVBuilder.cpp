#include "LmrCSVBuilder.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LmrDateConvLib.h"
#include "LmrTextBuilderValues.h"

namespace lmr {

using namespace textbuilder;

namespace {

std::string WithoutTrailingComma(const std::string& text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return text;
  if (text[end] == ',') return text.substr(0, end);
  return text;
}

// Offset of the first backslash, single quote or NUL, or the size.
size_t FirstSpecial(std::string_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), quote = _mm_set1_epi8('\''), zero = _mm_setzero_si128();
  for (; text.size() - i >= 16; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, quote)),
                                     _mm_cmpeq_epi8(bytes, zero));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < text.size(); ++i)
    if (text[i] == '\\' || text[i] == '\'' || text[i] == '\0') return i;
  return text.size();
}

}  // namespace

TLmrCSVBuilder::TLmrCSVBuilder(bool PUseDoubleQuotes) : FQuotes(PUseDoubleQuotes ? '"' : '\'') {
  FHeader.reserve(256);
  FValues.reserve(256);
}

TLmrCSVBuilder::TLmrCSVBuilder(bool PUseDoubleQuotes, size_t valuesOnlyBytes)
    : FQuotes(PUseDoubleQuotes ? '"' : '\''), FWithHeader(false) {
  FValues.reserve(valuesOnlyBytes);
}

void TLmrCSVBuilder::AppendHeader(std::string_view jName) {
  if (!FWithHeader) return;
  FHeader += FQuotes;
  FHeader += jName;
  FHeader += FQuotes;
  FHeader += ',';
}

void TLmrCSVBuilder::FormatCSVValuePair(std::string_view jName, std::string_view jValue) {
  AppendHeader(jName);
  FValues += jValue;
  FValues += ',';
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, std::string_view jValue) {
  AppendHeader(jName);
  const size_t special = FirstSpecial(jValue);
  constexpr size_t kShortValue = 512;
  if (special == jValue.size() || jValue.size() <= kShortValue) {
    // room for the value with every character from the first special one on doubled, written in
    // place and cut to its length
    const size_t at = FValues.size();
    FValues.resize(at + jValue.size() + (jValue.size() - special) + 3);
    char* p = FValues.data() + at;
    *p++ = FQuotes;
    if (special > 0) std::memcpy(p, jValue.data(), special);
    p += special;
    for (const char c : jValue.substr(special)) {
      if (c == '\\' || c == '\'') *p++ = c;
      *p = c;
      p += c != '\0';
    }
    *p++ = FQuotes;
    *p++ = ',';
    FValues.resize(static_cast<size_t>(p - FValues.data()));
    return;
  }
  FValues += FQuotes;
  // plain runs copied whole; backslash and single quote doubled, NUL dropped
  size_t from = 0;
  for (size_t i = 0; i < jValue.size(); ++i) {
    const char c = jValue[i];
    if (c != '\\' && c != '\'' && c != '\0') continue;
    FValues.append(jValue.data() + from, i - from);
    if (c == '\\')
      FValues += "\\\\";
    else if (c == '\'')
      FValues += "''";
    from = i + 1;
  }
  FValues.append(jValue.data() + from, jValue.size() - from);
  FValues += FQuotes;
  FValues += ',';
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, int32_t jValue) {
  AddNameValuePair(jName, static_cast<int64_t>(jValue));
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, int64_t jValue) {
  AppendHeader(jName);
  AppendInt(FValues, jValue);
  FValues += ',';
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, float jValue) {
  AddNameValuePair(jName, static_cast<double>(jValue));
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, double jValue) {
  AppendHeader(jName);
  AppendTwoDecimals(FValues, jValue);
  FValues += ',';
}

void TLmrCSVBuilder::AddNameValuePair(std::string_view jName, bool jValue) {
  FormatCSVValuePair(jName, BoolText(jValue));
}

void TLmrCSVBuilder::AddNameValueDatePair(std::string_view jName, double jValue) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDateTime(jValue, y, mo, d, h, mi, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  AddNameValuePair(jName, std::string_view(buf));
}

std::string TLmrCSVBuilder::ToCSVHeader() {
  std::string out = WithoutTrailingComma(FHeader);
  FHeader.clear();
  return out;
}

std::string TLmrCSVBuilder::ToCSVValues() const { return WithoutTrailingComma(FValues); }

std::string TLmrCSVBuilder::TakeCSVValues() {
  std::string out = std::move(FValues);
  FValues.clear();
  const size_t end = out.find_last_not_of(" \t\r\n");
  if (end != std::string::npos && out[end] == ',') out.resize(end);
  return out;
}

void TLmrCSVBuilder::ValuesOnly(size_t bytes) {
  FWithHeader = false;
  FHeader.clear();
  FValues.reserve(bytes);
}

}  // namespace lmr
