#include "LmrLibHttp.h"

#include <exception>

#include "HttpClient.h"
#include "LmrLib.h"

namespace lmr {

bool HTTPGetContainsText(const std::string& url, const std::string& expectedText, std::string& responseText,
                         std::string& errorText, int64_t connectTimeoutMs, int64_t totalTimeoutMs) {
  responseText.clear();
  errorText.clear();
  try {
    platform::THttpClientResponse r =
        platform::HttpGet(url, static_cast<long>(connectTimeoutMs), static_cast<long>(totalTimeoutMs));
    if (!r.Transported) {
      errorText = r.Error.empty() ? "No response from " + url : r.Error;
      return false;
    }
    responseText = r.Body;
    if (r.Status >= 400) {
      errorText = r.StatusLine.empty() ? "HTTP " + std::to_string(r.Status) : r.StatusLine;
      return false;
    }
    return text::ContainsText(responseText, expectedText);
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

}  // namespace lmr
