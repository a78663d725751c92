#pragma once
// A browser-like client for the web server tests: keeps the session cookie, sends our Origin on POSTs.
#include <nlohmann/json.hpp>
#include <string>

#include "HttpClient.h"

namespace lmr::webtest {

class TBrowser {
public:
  explicit TBrowser(uint16_t port, std::string scheme = "http", std::string caFile = "")
      : FBase(scheme + "://127.0.0.1:" + std::to_string(port)), FCaFile(std::move(caFile)) {}

  platform::THttpClientResponse Get(const std::string& path) { return Send("GET", path, ""); }
  platform::THttpClientResponse Post(const std::string& path, const nlohmann::json& body,
                                     const std::string& origin = "<own>") {
    return Send("POST", path, body.dump(), origin == "<own>" ? FBase : origin);
  }
  nlohmann::json GetJson(const std::string& path) { return nlohmann::json::parse(Get(path).Body); }
  nlohmann::json PostJson(const std::string& path, const nlohmann::json& body) {
    return nlohmann::json::parse(Post(path, body).Body);
  }
  std::string Cookie;

private:
  platform::THttpClientResponse Send(const std::string& method, const std::string& path, const std::string& body,
                                     const std::string& origin = "") {
    platform::THttpClientRequest r;
    r.Method = method;
    r.Url = FBase + path;
    r.CaFile = FCaFile;
    if (!Cookie.empty()) r.Headers.emplace_back("Cookie", Cookie);
    if (!origin.empty()) r.Headers.emplace_back("Origin", origin);
    if (method == "POST") {
      r.ContentType = "application/json";
      r.Body = body;
    }
    auto resp = platform::HttpRequest(r);
    const std::string set = resp.Header("Set-Cookie");
    if (!set.empty()) Cookie = set.substr(0, set.find(';'));
    return resp;
  }
  std::string FBase;
  std::string FCaFile;
};

}  // namespace lmr::webtest
