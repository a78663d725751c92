// The event read back from JSON: a fast reader for the flat objects endpoints send, the full parser
// for everything else.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "Debug.h"
#include "JSONEncodeDecode.h"
#include "LmrEvent.h"
#include "LmrEventTextParts.h"
#include "LmrJSONLimits.h"
#include "LmrTextEncoding.h"
#include "ProcessMetrics.h"

namespace lmr {

using namespace eventtext;

namespace {

// The eight configuration texts keep the escaped form that the NVP parser reads.
bool IsConfigurationText(std::string_view lowerName) {
  return lowerName == "hardwareconfighash" || lowerName == "hardwareconfig" || lowerName == "hardwareconfigdiffs" ||
         lowerName == "hardwareconfigprevhash" || lowerName == "softwareconfighash" ||
         lowerName == "softwareconfig" || lowerName == "softwareconfigdiffs" || lowerName == "softwareconfigprevhash";
}

// A string value as the JSON writer renders it again (\" \\ \/ and the short escapes, \uXXXX for the
// rest), unquoted and put through JSONUnescapeString: only \" and \uXXXX remain escaped.
std::string ConfigurationTextForm(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 16);
  size_t pos = 0;
  const char hex[] = "0123456789ABCDEF";
  auto u16 = [&](unsigned unit) {
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
  };
  // bytes written as they are: printable ASCII but '"', and the five short control escapes
  auto kept = [](unsigned char c) {
    return c != '"' && ((c >= 0x20 && c < 0x80) || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r');
  };
  while (pos < value.size()) {
    const auto c = static_cast<unsigned char>(value[pos]);
    if (c == '"') {
      out += "\\\"";
      ++pos;
    } else if (kept(c)) {
      size_t end = pos + 1;
      while (end < value.size() && kept(static_cast<unsigned char>(value[end]))) ++end;
      out.append(value.data() + pos, end - pos);
      pos = end;
    } else if (c < 0x20) {
      u16(c);
      ++pos;
    } else {
      char32_t cp = 0;
      if (!DecodeUTF8CodePoint(value, pos, cp)) cp = 0xFFFD;
      if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        u16(0xD800 + static_cast<unsigned>(v >> 10));
        u16(0xDC00 + static_cast<unsigned>(v & 0x3FF));
      } else {
        u16(static_cast<unsigned>(cp));
      }
    }
  }
  return out;
}

// Every character above 127 becomes "?" (one per UTF-8 sequence; stray bytes one each).
std::string ToSevenBitAscii(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      out += text[pos++];
      continue;
    }
    char32_t cp = 0;
    DecodeUTF8CodePoint(text, pos, cp);
    out += '?';
  }
  return out;
}

}  // namespace

namespace {

enum class TValueForm : uint8_t { String, Integer, Real, Word };

// A name or string value without escapes stays a view into the document; one with escapes is decoded
// into the member's buffer.
struct TFlatMember {
  std::string_view NameView, ValueView;
  std::string NameBuf, ValueBuf;
  bool NameDecoded = false;
  bool ValueDecoded = false;
  TValueForm Form = TValueForm::String;
  double Real = 0;  // a Real's value
  std::string_view Name() const { return NameDecoded ? std::string_view(NameBuf) : NameView; }
  // A string as it is, an integer or word as the full parser's text of it, a real's literal.
  std::string_view Value() const { return ValueDecoded ? std::string_view(ValueBuf) : ValueView; }
};

#if defined(__GNUC__)
#define LMR_INLINE __attribute__((always_inline)) inline
#else
#define LMR_INLINE inline
#endif

// Bytes a string copies as they are: not '"', '\\', a control character or above 127.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// A fast reader for what endpoints send: one JSON object of distinct names whose values are
// strings, numbers, true, false or null, all in ASCII. It accepts a document only where the full
// parser gives the same members and texts; false for anything else (the full parser then decides).
class TFlatObjectScanner {
public:
  explicit TFlatObjectScanner(std::string_view text) : FText(text) {}

  // Fills the first `count` members (slots of earlier calls are used again, buffers and all).
  bool Scan(std::vector<TFlatMember>& members, size_t& count) {
    count = 0;
    SkipBlanks();
    if (!Take('{')) return false;
    SkipBlanks();
    if (Take('}')) return AtEnd();
    for (;;) {
      if (count == members.size()) members.emplace_back();
      TFlatMember& m = members[count];
      if (!Take('"') || !ReadString(m.NameView, m.NameBuf, m.NameDecoded)) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (Take('"')) {
        if (!ReadString(m.ValueView, m.ValueBuf, m.ValueDecoded)) return false;
        m.Form = TValueForm::String;
      } else if (!ReadLiteral(m)) {
        return false;
      }
      ++count;
      SkipBlanks();
      if (Take(',')) {
        SkipBlanks();
        continue;
      }
      return Take('}') && AtEnd();
    }
  }

private:
  LMR_INLINE bool Take(char c) {
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // inline for the common case of no blank at all
  LMR_INLINE void SkipBlanks() {
    if (FPos < FText.size() && IsBlank(FText[FPos])) SkipMoreBlanks();
  }
  void SkipMoreBlanks() {
    while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos == FText.size();
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool ReadHex4(uint32_t& value) {
    if (FText.size() - FPos < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex(FText[FPos++]);
      if (h < 0) return false;
      value = value << 4 | static_cast<uint32_t>(h);
    }
    return true;
  }
  size_t PlainRunEnd(size_t from) const {
#if defined(__SSE2__)
    // sixteen bytes at a time: '"', '\\' and, as signed bytes, everything below 0x20 (controls and
    // bytes above 127)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    while (FText.size() - from >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText.data() + from));
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                        _mm_cmplt_epi8(bytes, space));
      const int mask = _mm_movemask_epi8(stop);
      if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      from += 16;
    }
#endif
    while (from < FText.size() && kPlainStringBytes[static_cast<unsigned char>(FText[from])]) ++from;
    return from;
  }
  // After the opening quote, up to and with the closing one: a view of the text when it has no
  // escapes, else the text decoded into `buffer`.
  bool ReadString(std::string_view& view, std::string& buffer, bool& decoded) {
    const size_t start = FPos;
    const size_t run = PlainRunEnd(start);
    if (run < FText.size() && FText[run] == '"') {
      view = FText.substr(start, run - start);
      decoded = false;
      FPos = run + 1;
      return true;
    }
    decoded = true;
    buffer.clear();
    return ReadEscapedString(buffer);
  }
  // Bytes from `from` to the closing quote of a string with escapes (or to the end of the text).
  size_t EscapedStringSize(size_t from) const {
    size_t pos = from;
    for (;;) {
      pos = PlainRunEnd(pos);
      if (pos >= FText.size() || FText[pos] == '"') return pos - from;
      pos += FText[pos] == '\\' ? 2 : 1;
      if (pos >= FText.size()) return FText.size() - from;
    }
  }
  // The general case of ReadString, appending to `out`.
  bool ReadEscapedString(std::string& out) {
    bool sized = false;
    for (;;) {
      const size_t run = PlainRunEnd(FPos);
      out.append(FText.substr(FPos, run - FPos));
      FPos = run;
      // a long text is given its room at once (the decoded rest is no longer than the escaped one)
      if (!sized && out.size() > 4096) {
        out.reserve(out.size() + EscapedStringSize(FPos));
        sized = true;
      }
      if (FPos >= FText.size()) return false;
      const char c = FText[FPos++];
      if (c == '"') return true;
      if (c != '\\' || FPos >= FText.size()) return false;  // control or non-ASCII characters
      const char e = FText[FPos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!ReadHex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // A number, true, false or null. Integers and words as the full parser's text of them; a real
  // as its value (its text is made only where a field needs it).
  bool ReadLiteral(TFlatMember& m) {
    m.ValueDecoded = false;
    if (FPos < FText.size() && (FText[FPos] == 't' || FText[FPos] == 'f' || FText[FPos] == 'n')) {
      using namespace std::string_view_literals;
      for (const std::string_view w : {"true"sv, "false"sv, "null"sv}) {
        if (FText.substr(FPos, w.size()) == w) {
          FPos += w.size();
          m.ValueView = w;
          m.Form = TValueForm::Word;
          return true;
        }
      }
      return false;
    }
    const size_t start = FPos;
    Take('-');
    if (Take('0')) {
    } else if (FPos < FText.size() && IsDigit(FText[FPos])) {
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    } else {
      return false;
    }
    bool integer = true;
    if (Take('.')) {
      integer = false;
      if (FPos >= FText.size() || !IsDigit(FText[FPos])) return false;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    }
    if (Take('e') || Take('E')) {
      integer = false;
      if (!Take('+')) Take('-');
      if (FPos >= FText.size() || !IsDigit(FText[FPos])) return false;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    }
    const char* first = FText.data() + start;
    const char* last = FText.data() + FPos;
    m.ValueView = FText.substr(start, FPos - start);
    if (integer) {
      // Integers as the full parser keeps them: signed when negative, unsigned otherwise. Such a
      // literal has no leading zeros, so its text is the literal itself, but for "-0".
      m.Form = TValueForm::Integer;
      if (*first == '-') {
        int64_t v = 0;
        const auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last) return false;
        if (v == 0) m.ValueView = "0";
      } else {
        uint64_t v = 0;
        const auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last) return false;
      }
      return true;
    }
    m.Form = TValueForm::Real;
    if (ExactReal(first, last, m.Real)) return true;
    const auto r = std::from_chars(first, last, m.Real);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(m.Real);
  }
  // A real of the form -?digits.digits with at most 15 digits in all is its digits as an integer
  // divided by a power of ten: both exact doubles, so the one rounding of the division gives the
  // nearest double, as from_chars does. False for any other form.
  static bool ExactReal(const char* first, const char* last, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *first == '-';
    const char* p = first + (negative ? 1 : 0);
    uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; p != last; ++p) {
      if (*p == '.') {
        if (fraction >= 0) return false;
        fraction = 0;
        continue;
      }
      if (!IsDigit(*p) || ++count > 15) return false;
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      if (fraction >= 0) ++fraction;
    }
    if (fraction <= 0) return false;
    value = static_cast<double>(digits) / kPowersOfTen[fraction];
    if (negative) value = -value;
    return true;
  }

  std::string_view FText;
  size_t FPos = 0;
};

// True when no name occurs twice (the document form keeps one member per name); names that
// merely share a hash count as repeated too, which only sends the document the slower way.
bool NamesUnique(const std::vector<TFlatMember>& members, size_t count) {
  thread_local std::vector<uint64_t> hashes;
  hashes.clear();
  for (size_t i = 0; i < count; ++i) {
    uint64_t h = 1469598103934665603ULL;
    for (char c : members[i].Name()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hashes.push_back(h);
  }
  std::sort(hashes.begin(), hashes.end());
  return std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
}

// IsConfigurationText for a name in any case.
bool IsConfigurationTextName(std::string_view name) {
  char lower[32];
  if (name.size() > sizeof lower) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return IsConfigurationText(std::string_view(lower, name.size()));
}

// The members of a one-level JSON object in document order, each value as text the way the
// document form gives it (a string as it is, any other value as its JSON dump). Stops (Flat false)
// at anything else: a nested object or array, or a document that is not an object.
class TFlatObjectReader : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
  std::vector<std::pair<std::string, std::string>> Members;
  std::vector<bool> IsString;
  bool Flat = true;
  bool SyntaxError = false;

  bool null() override { return Value("null"); }
  bool boolean(bool v) override { return Value(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Value(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Value(std::to_string(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Value(nlohmann::ordered_json(v).dump()); }
  bool string(string_t& v) override {
    if (!Value(std::move(v))) return false;
    IsString.back() = true;
    return true;
  }
  bool binary(binary_t&) override { return Stop(); }
  bool start_object(std::size_t) override { return FDepth++ == 0 ? true : Stop(); }
  bool key(string_t& k) override {
    Members.emplace_back(std::move(k), std::string());
    IsString.push_back(false);
    return true;
  }
  bool end_object() override {
    --FDepth;
    return true;
  }
  bool start_array(std::size_t) override { return Stop(); }
  bool end_array() override { return Stop(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    SyntaxError = true;
    return false;
  }

  // True when no name occurs twice (the document form keeps one member per name).
  bool NamesUnique() const {
    std::vector<std::string_view> names;
    names.reserve(Members.size());
    for (const auto& m : Members) names.emplace_back(m.first);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
  }

private:
  bool Stop() {
    Flat = false;
    return false;
  }
  bool Value(std::string text) {
    if (FDepth != 1 || Members.empty()) return Stop();
    Members.back().second = std::move(text);
    return true;
  }
  int FDepth = 0;
};

// a == b for short texts (names) without a call: eight bytes at a time.
bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8) return a == b;
  auto word = [](const char* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  for (size_t i = 0; i + 8 < n; i += 8)
    if (word(a.data() + i) != word(b.data() + i)) return false;
  return word(a.data() + n - 8) == word(b.data() + n - 8);  // the last eight, overlapping
}

// The float a float field's setter reads from the JSON text of a real (the shortest text that reads
// back as the same double), without that text: the double rounded to float. The text lies within
// the double's rounding interval, and every point where rounding to float changes its result is a
// double, so both round alike; false where that point is the double itself (halfway between two
// floats) or the result leaves the normal range, where the setter gets the text.
bool FloatOfReal(double value, float& out) {
  const float f = static_cast<float>(value);
  if (value == 0) {
    out = f;  // "0.0" or "-0.0"
    return true;
  }
  const float magnitude = std::fabs(f);
  if (!(magnitude > std::numeric_limits<float>::min() && magnitude < std::numeric_limits<float>::max()))
    return false;
  if (static_cast<double>(f) != value) {
    const float beyond = std::nextafter(f, value > static_cast<double>(f) ? std::numeric_limits<float>::infinity()
                                                                         : -std::numeric_limits<float>::infinity());
    if ((static_cast<double>(f) + static_cast<double>(beyond)) / 2 == value) return false;
  }
  out = f;
  return true;
}

// True when ConfigurationTextForm changes the text.
bool NeedsConfigurationForm(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c >= 0x80 || (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r'))
      return true;
  }
  return false;
}

// Sets one member's field as its setter would with the member's text.
void SetMember(TLmrEvent& event, const TFlatMember& m, const TField* field) {
  if (!field) {
    event.SetFieldValueFromString(std::string(m.Name()), std::string());  // the unknown name's warning
    return;
  }
  if (field->Kind == TFieldKind::Ignore) return;
  switch (m.Form) {
    case TValueForm::String: {
      const std::string_view value = m.Value();
      if (field->ConfigurationText && NeedsConfigurationForm(value)) {
        if (field->Kind == TFieldKind::Text)
          event.*field->Text = ConfigurationTextForm(value);
        else
          SetFieldFromText(event, *field, ConfigurationTextForm(value));
        return;
      }
      SetFieldFromText(event, *field, value);
      return;
    }
    case TValueForm::Integer:
    case TValueForm::Word:
      SetFieldFromText(event, *field, m.Value());
      return;
    case TValueForm::Real: {
      float f = 0;
      if (field->Kind == TFieldKind::Float && FloatOfReal(m.Real, f)) {
        event.*field->Float = f;
        return;
      }
      char buf[64];
      const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, m.Real);
      SetFieldFromText(event, *field, std::string_view(buf, static_cast<size_t>(end - buf)));
      return;
    }
  }
}

// The common case, a one-level object of distinct names in ASCII, read without building the
// document; false (and nothing set) for anything else. Such a text is within the nesting limit by
// its form, and it is the same after the seven-bit conversion.
bool ReadFlatJSON(TLmrEvent& event, std::string_view text) {
  constexpr size_t kKeptMembers = 1024;  // slots and names kept by the thread between documents
  // the members' slots of earlier events, kept by the thread: no allocation per member
  thread_local std::vector<TFlatMember> members;
  thread_local std::vector<const TField*> fields;
  // The fields of the last event's names in their order: endpoints send their names in one order,
  // so the next event's member at the same place is mostly the same name (compared exactly).
  thread_local std::vector<std::pair<std::string, const TField*>> lastFields;
  size_t count = 0;
  bool flat = TFlatObjectScanner(text).Scan(members, count);
  if (flat) {
    fields.resize(count);
    // Names of distinct fields are distinct; unknown names or a field named twice are checked by name.
    uint64_t seen[kMaxFields / 64] = {};
    bool checkNames = false;
    for (size_t i = 0; i < count; ++i) {
      const std::string_view name = members[i].Name();
      const TField* field = nullptr;
      if (i < lastFields.size() && SameText(lastFields[i].first, name)) {
        field = lastFields[i].second;
      } else {
        field = FieldOf(name);
        if (name.size() <= 64 && i < kKeptMembers) {
          if (i >= lastFields.size()) lastFields.resize(i + 1);
          lastFields[i].first.assign(name);
          lastFields[i].second = field;
        }
      }
      fields[i] = field;
      if (!field) {
        checkNames = true;
        continue;
      }
      const size_t index = FieldIndex(*field);
      const uint64_t bit = uint64_t{1} << (index % 64);
      if (seen[index / 64] & bit) checkNames = true;
      seen[index / 64] |= bit;
    }
    if (checkNames) flat = NamesUnique(members, count);
  }
  for (size_t i = 0; flat && i < count; ++i) SetMember(event, members[i], fields[i]);
  // a rare large text or document is not kept by every thread
  constexpr size_t kKeptCapacity = 64 * 1024;
  for (auto& m : members) {
    if (m.ValueBuf.capacity() > kKeptCapacity) std::string().swap(m.ValueBuf);
    if (m.NameBuf.capacity() > kKeptCapacity) std::string().swap(m.NameBuf);
  }
  if (members.size() > kKeptMembers) {
    members.resize(kKeptMembers);
    members.shrink_to_fit();
    std::vector<const TField*>().swap(fields);
  }
  return flat;
}
}  // namespace

void TLmrEvent::FromJSON(const std::string& PJsonText, std::string& PErrorText) {
  try {
    if (PJsonText.size() <= kMaxJSONTextBytes && ReadFlatJSON(*this, PJsonText)) return;
    CheckJSONLimits(PJsonText);
    const bool ascii = std::all_of(PJsonText.begin(), PJsonText.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string converted = ascii ? std::string() : ToSevenBitAscii(PJsonText);
    const std::string& input = ascii ? PJsonText : converted;
    if (!ascii && ReadFlatJSON(*this, input)) return;
    TFlatObjectReader reader;
    const bool read = nlohmann::ordered_json::sax_parse(input, &reader);
    if (!read && reader.SyntaxError) {
      PErrorText += "JSON syntax error in: " + PJsonText;
      return;
    }
    if (read && reader.Flat && reader.NamesUnique()) {
      for (size_t i = 0; i < reader.Members.size(); ++i) {
        auto& [name, text] = reader.Members[i];
        if (reader.IsString[i] && IsConfigurationTextName(name)) text = ConfigurationTextForm(text);
        SetFieldValueFromString(name, text);
      }
      return;
    }
    auto doc = nlohmann::ordered_json::parse(input, nullptr, false);
    if (doc.is_discarded()) {
      PErrorText += "JSON syntax error in: " + PJsonText;
      return;
    }
    if (!doc.is_object()) throw std::runtime_error("JSON value is not an object");
    for (auto& [name, value] : doc.items()) {
      std::string text;
      if (!value.is_string())
        text = value.dump();
      else if (IsConfigurationText(LowerAscii(name)))
        text = ConfigurationTextForm(value.get_ref<const std::string&>());
      else
        text = std::move(value.get_ref<std::string&>());
      SetFieldValueFromString(name, text);
    }
  } catch (const std::exception& e) {
    if (!PErrorText.empty()) PErrorText += "\r\n";
    PErrorText += "FromJSON  Error: ";
    PErrorText += e.what();
    PErrorText += "\r\n";
    PErrorText += platform::CurrentCallStack();
  }
}

void TLmrEvent::SetFieldValueFromString(const std::string& VName, const std::string& Value) {
  const TSetter setter = SetterOf(VName);
  if (!setter) {
    UOutputDebugString("Warning - SetFieldValueFromString - Unknown value name: " + VName, 1);
    return;
  }
  setter(*this, Value);
}

}  // namespace lmr
