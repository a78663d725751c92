#pragma once
// What the event's text forms share between their files (LmrEventText.cpp, LmrEventJSONRead.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lmr {

class TLmrEvent;

namespace eventtext {

using TSetter = void (*)(TLmrEvent&, const std::string&);
// The setter of a name in any case; nullptr for an unknown name.
TSetter SetterOf(const std::string& name);
std::string LowerAscii(std::string_view text);

// How a field takes its text: the setter's conversion, reached without building a std::string.
enum class TFieldKind : uint8_t { Text, Int64, Int32, Float, Bool, Other, Ignore };

struct TField {
  const char* Name;  // lower case
  TSetter Setter;
  TFieldKind Kind;
  bool ConfigurationText;  // one of the eight configuration texts (kept in their escaped form)
  std::string TLmrEvent::*Text;
  int64_t TLmrEvent::*Int64;
  int32_t TLmrEvent::*Int32;
  float TLmrEvent::*Float;
  bool TLmrEvent::*Bool;
};

// The field of a name in any case; nullptr for an unknown name. Fields are numbered below FieldCount.
const TField* FieldOf(std::string_view name);
size_t FieldIndex(const TField& field);
constexpr size_t kMaxFields = 128;

// The same as calling the field's setter with the text.
void SetFieldFromText(TLmrEvent& event, const TField& field, std::string_view text);

// The root of a URL as GetURLRoot gives it, in three parts (protocol + "://" + host + "/"); false
// where the root has another form (then GetURLRoot makes it).
bool URLRootParts(std::string_view url, std::string_view& protocol, std::string_view& host);

// The setters' conversions.
int64_t Int64OrZero(std::string_view text);
int32_t Int32OrZero(std::string_view text);
float FloatOrZero(std::string_view text);
bool BoolOrFalse(std::string_view text);

}  // namespace eventtext
}  // namespace lmr
