#pragma once
// Request and response objects of the HTTP server, and text helpers shared by server and client.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lmr::platform {

using THttpFields = std::vector<std::pair<std::string, std::string>>;

// Value of the first field whose name equals `name` ignoring case; empty when missing.
std::string FindField(const THttpFields& fields, std::string_view name);
bool HasField(const THttpFields& fields, std::string_view name);

struct THttpRequest {
  std::string Method;        // "GET", "POST", ...
  std::string Target;        // raw request target: path and query as sent
  std::string Path;          // target before "?", percent-decoded
  std::string QueryText;     // raw text after "?" (not decoded)
  THttpFields Query;         // decoded name/value pairs in order
  THttpFields Headers;       // in order, names as sent
  std::string Body;
  std::string PeerAddress;   // "127.0.0.1"; IPv4-mapped IPv6 addresses are given as IPv4
  uint16_t PeerPort = 0;
  uint16_t LocalPort = 0;
  bool Secure = false;       // arrived over TLS

  std::string Header(std::string_view name) const { return FindField(Headers, name); }
  std::string QueryValue(std::string_view name) const { return FindField(Query, name); }
  bool HasQuery(std::string_view name) const { return HasField(Query, name); }
};

struct THttpResponse {
  int Status = 200;
  std::string Reason;        // empty: the standard phrase of the status
  std::string ContentType;   // empty: no Content-Type field
  THttpFields Headers;       // added as given (several Set-Cookie allowed); "Connection: close" closes after the reply
  std::string Body;

  void AddHeader(std::string name, std::string value) { Headers.emplace_back(std::move(name), std::move(value)); }
  void SetHeader(const std::string& name, std::string value);  // replaces a field of that name
};

// Percent-encodes everything except unreserved characters (A-Z a-z 0-9 - _ . ~).
std::string UrlEncode(std::string_view text);
// Decodes %XX and (when plusIsSpace) "+"; malformed escapes are kept as they are.
std::string UrlDecode(std::string_view text, bool plusIsSpace = true);
// "a=1&b=x%20y" -> pairs, decoded. Empty parts are skipped; a part without "=" has an empty value.
THttpFields ParseQuery(std::string_view query);
// base + "?" (or "&" when base has a query already) + encoded pairs; base alone when empty.
std::string BuildUrl(std::string_view base, const THttpFields& query);
// Replaces CR, LF and every other control character except TAB by a space, so the text is
// safe in a status line or field value.
std::string SanitizeFieldText(std::string_view text);
// True when name is a valid field name (RFC 9110 token).
bool IsValidFieldName(std::string_view name);

}  // namespace lmr::platform
