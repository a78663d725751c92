#pragma once
#include <cstdint>
#include <string>

namespace lmr {

// One HTTP GET: true when it succeeds and the response contains the expected text (ignoring case).
// A connection error, an HTTP error status or a time-out gives false with the reason in errorText.
bool HTTPGetContainsText(const std::string& url, const std::string& expectedText, std::string& responseText,
                         std::string& errorText, int64_t connectTimeoutMs = 10000, int64_t totalTimeoutMs = 30000);

}  // namespace lmr
