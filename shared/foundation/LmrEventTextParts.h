#pragma once
// What the event's text forms share between their files (LmrEventText.cpp, LmrEventJSONRead.cpp).
#include <string>
#include <string_view>

namespace lmr {

class TLmrEvent;

namespace eventtext {

using TSetter = void (*)(TLmrEvent&, const std::string&);
// The setter of a name in any case; nullptr for an unknown name.
TSetter SetterOf(const std::string& name);
std::string LowerAscii(std::string_view text);

}  // namespace eventtext
}  // namespace lmr
