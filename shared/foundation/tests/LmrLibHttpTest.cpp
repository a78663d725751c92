#include "LmrLibHttp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace lmr;

namespace {

// One-connection-at-a-time HTTP responder on an ephemeral loopback port.
class TTinyServer {
public:
  explicit TTinyServer(std::string reply) : FReply(std::move(reply)) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    listen(FListen, 4);
    FThread = std::thread([this] { Serve(); });
  }
  ~TTinyServer() {
    FStop = true;
    shutdown(FListen, SHUT_RDWR);
    close(FListen);
    FThread.join();
  }
  std::string URL(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

private:
  void Serve() {
    while (!FStop) {
      int c = accept(FListen, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof(buf));
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      if (!FReply.empty()) (void)!write(c, FReply.data(), FReply.size());
      else while (!FStop && read(c, buf, sizeof(buf)) > 0) {}  // never answers
      close(c);
    }
  }
  std::string FReply;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

std::string Reply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TEST(HTTPGetContainsText, Outcomes) {
  std::string response, error;
  {
    TTinyServer server(Reply("200 OK", "<html>Lumarel Web Service is RUNNING</html>"));
    EXPECT_TRUE(HTTPGetContainsText(server.URL("/status"), "is running", response, error));
    EXPECT_EQ(response, "<html>Lumarel Web Service is RUNNING</html>");
    EXPECT_EQ(error, "");
    EXPECT_FALSE(HTTPGetContainsText(server.URL(), "stopped", response, error));
    EXPECT_EQ(error, "");
  }
  {
    TTinyServer server(Reply("503 Service Unavailable", "is running"));
    EXPECT_FALSE(HTTPGetContainsText(server.URL(), "is running", response, error));
    EXPECT_EQ(error, "HTTP/1.1 503 Service Unavailable");
  }
  {
    TTinyServer silent("");
    EXPECT_FALSE(HTTPGetContainsText(silent.URL(), "x", response, error, 1000, 300));
    EXPECT_NE(error.find("imed out"), std::string::npos) << error;
  }
  int port;
  {
    TTinyServer closed(Reply("200 OK", ""));
    port = std::stoi(closed.URL().substr(17));
  }
  EXPECT_FALSE(HTTPGetContainsText("http://127.0.0.1:" + std::to_string(port) + "/", "x", response, error, 1000, 2000));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(HTTPGetContainsText("file:///etc/passwd", "root", response, error));
  EXPECT_FALSE(error.empty());
}
