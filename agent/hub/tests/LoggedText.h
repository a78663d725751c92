#pragma once
// The text of an event-log entry without its "program - time stamp - " prefix (line breaks
// appear as "|").
#include <string>

namespace lmr::testing {

inline std::string LoggedText(const std::string& message) {
  const auto first = message.find(" - ");
  const auto second = first == std::string::npos ? first : message.find(" - ", first + 3);
  return second == std::string::npos ? message : message.substr(second + 3);
}

}  // namespace lmr::testing
