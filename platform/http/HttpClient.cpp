#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace lmr::platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

struct TReadState {
  const std::string* Data;
  std::size_t Offset = 0;
};

std::size_t OnBody(char* ptr, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(ptr, size * n);
  return size * n;
}

std::size_t OnHeader(char* ptr, std::size_t size, std::size_t n, void* user) {
  auto* res = static_cast<THttpClientResponse*>(user);
  std::string_view line(ptr, size * n);
  std::string text = Trim(line);
  if (text.rfind("HTTP/", 0) == 0) {
    // A new status line (after 100 Continue, or the final one): start over.
    res->Headers.clear();
    res->StatusLine = text;
    res->Reason.clear();
    std::size_t sp1 = text.find(' ');
    if (sp1 != std::string::npos) {
      std::size_t sp2 = text.find(' ', sp1 + 1);
      res->Status = std::atoi(text.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1).c_str());
      if (sp2 != std::string::npos) res->Reason = text.substr(sp2 + 1);
    }
    return size * n;
  }
  std::size_t colon = text.find(':');
  if (colon != std::string::npos && colon > 0)
    res->Headers.emplace_back(Trim(std::string_view(text).substr(0, colon)),
                              Trim(std::string_view(text).substr(colon + 1)));
  return size * n;
}

std::size_t OnRead(char* buffer, std::size_t size, std::size_t n, void* user) {
  auto* st = static_cast<TReadState*>(user);
  std::size_t left = st->Data->size() - st->Offset;
  std::size_t take = std::min(left, size * n);
  std::copy_n(st->Data->data() + st->Offset, take, buffer);
  st->Offset += take;
  return take;
}

}  // namespace

THttpClientResponse HttpRequest(const THttpClientRequest& request) {
  GlobalInit();
  THttpClientResponse res;
  CURL* curl = curl_easy_init();
  if (!curl) {
    res.Error = "cannot create HTTP client";
    return res;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string url = BuildUrl(request.Url, request.Query);
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.Headers)
    if (IsValidFieldName(name)) headers = curl_slist_append(headers, (name + ": " + SanitizeFieldText(value)).c_str());
  if (!request.ContentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + SanitizeFieldText(request.ContentType)).c_str());
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.VerifyPeer ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.VerifyPeer ? 2L : 0L);
  if (!request.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.CaFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, request.ConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, request.TotalTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &res.Body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &res);

  TReadState body{&request.Body};
  std::string method = request.Method.empty() ? "GET" : request.Method;
  if (method == "GET" && request.Body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  CURLcode rc = curl_easy_perform(curl);
  long localPort = 0;
  if (curl_easy_getinfo(curl, CURLINFO_LOCAL_PORT, &localPort) == CURLE_OK) res.LocalPort = static_cast<uint16_t>(localPort);
  if (rc == CURLE_OK) {
    res.Transported = true;
  } else {
    res.Error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    while (!res.Error.empty() && (res.Error.back() == '\n' || res.Error.back() == '\r')) res.Error.pop_back();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return res;
}

THttpClientResponse HttpGet(const std::string& url, long connectTimeoutMs, long totalTimeoutMs) {
  THttpClientRequest request;
  request.Url = url;
  request.ConnectTimeoutMs = connectTimeoutMs;
  request.TotalTimeoutMs = totalTimeoutMs;
  return HttpRequest(request);
}

}  // namespace lmr::platform
