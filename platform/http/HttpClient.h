#pragma once
// HTTP(S) client over libcurl: HTTP/1.1, TLS 1.2 or later, no redirects followed.
#include <cstdint>
#include <string>

#include "HttpTypes.h"

namespace lmr::platform {

struct THttpClientRequest {
  std::string Method = "GET";
  std::string Url;
  THttpFields Query;             // appended to Url, percent-encoded
  THttpFields Headers;
  std::string ContentType;       // e.g. "application/json; charset=utf-8"
  std::string Body;              // sent for methods other than GET/HEAD (and for GET when not empty)
  long ConnectTimeoutMs = 10000;
  long TotalTimeoutMs = 30000;
  bool VerifyPeer = true;        // certificate chain and host name
  std::string CaFile;            // extra trusted roots (PEM); empty: the system's
};

struct THttpClientResponse {
  bool Transported = false;      // a complete reply arrived (any status)
  std::string Error;             // transport failure text, empty otherwise
  int Status = 0;
  std::string StatusLine;        // "HTTP/1.1 200 OK;..." without CR LF
  std::string Reason;            // text after the status code
  THttpFields Headers;
  std::string Body;
  uint16_t LocalPort = 0;        // our side of the connection

  std::string Header(std::string_view name) const { return FindField(Headers, name); }
};

THttpClientResponse HttpRequest(const THttpClientRequest& request);
THttpClientResponse HttpGet(const std::string& url, long connectTimeoutMs, long totalTimeoutMs);

}  // namespace lmr::platform
