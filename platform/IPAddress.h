#pragma once
#include <string>

namespace lmr::platform {

// True when text is an IPv4 address in dotted form or an IPv6 address (no brackets, no port).
bool IsIPAddressText(const std::string& text);

}  // namespace lmr::platform
