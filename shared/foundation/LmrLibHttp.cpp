#include "LmrLibHttp.h"

#include <curl/curl.h>

#include <exception>

#include "LmrLib.h"

// A plain libcurl GET; the shared HTTP client layer was not available when this was written.
namespace lmr {
namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t KeepStatusLine(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    *static_cast<std::string*>(user) = line;  // the last one after redirects or 100 Continue
  }
  return size * count;
}

struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

bool HTTPGetContainsText(const std::string& url, const std::string& expectedText, std::string& responseText,
                         std::string& errorText, int64_t connectTimeoutMs, int64_t totalTimeoutMs) {
  static TCurlGlobal global;
  responseText.clear();
  errorText.clear();
  try {
    CURL* curl = curl_easy_init();
    if (!curl) {
      errorText = "Cannot create an HTTP client";
      return false;
    }
    std::string statusLine;
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &responseText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &statusLine);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      errorText = curlError[0] ? curlError : curl_easy_strerror(rc);
      return false;
    }
    if (status >= 400) {
      errorText = statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine;
      return false;
    }
    return text::ContainsText(responseText, expectedText);
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

}  // namespace lmr
