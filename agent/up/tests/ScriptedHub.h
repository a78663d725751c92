#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpServer.h"

namespace lmr::testing {

// A stand-in for the endpoint agent's listener: answers each request with the next scripted text.
class TScriptedHub {
public:
  std::deque<std::string> Replies;
  std::atomic<int> Status{200};  // 503 stands for a hub that does not take data
  std::vector<platform::THttpRequest> Requests;
  std::unique_ptr<platform::THttpServer> Server;
  TScriptedHub() {
    Server = std::make_unique<platform::THttpServer>(
        platform::THttpServerOptions{}, [this](const platform::THttpRequest& req, platform::THttpResponse& rsp) {
          std::lock_guard<std::mutex> lock(FMutex);
          Requests.push_back(req);
          std::string text = Replies.empty() ? "OK" : Replies.front();
          if (Replies.size() > 1) Replies.pop_front();
          rsp.Status = Status;
          rsp.Reason = text;
          rsp.ContentType = "text/html";
          rsp.Body = text;
        });
    std::string error;
    EXPECT_TRUE(Server->Start(error)) << error;
  }
  std::mutex FMutex;
};

}  // namespace lmr::testing
