#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HttpClient.h"

using namespace lmr::platform;

TEST(HttpClient, TimesOutAgainstAServerThatNeverAnswers) {
  // A listening socket nobody accepts from: the kernel completes the connection, no reply ever comes.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  THttpClientResponse res = HttpGet(url, 2000, 1000);
  EXPECT_FALSE(res.Transported);
  EXPECT_EQ(res.Status, 0);
  // libcurl says "timed out", or "timeout" when a slow machine spends the budget before connecting.
  EXPECT_TRUE(res.Error.find("timed out") != std::string::npos || res.Error.find("timeout") != std::string::npos)
      << res.Error;
  ::close(fd);
}

TEST(HttpClient, ConnectionRefusedGivesErrorText) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // the port is now free and nobody listens
  THttpClientResponse res = HttpGet("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", 2000, 3000);
  EXPECT_FALSE(res.Transported);
  EXPECT_FALSE(res.Error.empty());
}

TEST(HttpClient, OnlyHttpSchemes) {
  THttpClientResponse res = HttpGet("file:///etc/passwd", 1000, 1000);
  EXPECT_FALSE(res.Transported);
  EXPECT_TRUE(res.Body.empty());
}

TEST(HttpText, UrlEncodingAndQueryParsing) {
  struct {
    const char* Plain;
    const char* Encoded;
  } enc[] = {{"", ""},
             {"abc-_.~XYZ09", "abc-_.~XYZ09"},
             {"a b", "a%20b"},
             {"DOM|user", "DOM%7Cuser"},
             {"a&b=c?d/e", "a%26b%3Dc%3Fd%2Fe"},
             {"\xC3\xBC", "%C3%BC"},
             {"100%", "100%25"}};
  for (const auto& c : enc) {
    EXPECT_EQ(UrlEncode(c.Plain), c.Encoded);
    EXPECT_EQ(UrlDecode(c.Encoded), c.Plain);
  }

  struct {
    const char* Encoded;
    const char* Decoded;
  } dec[] = {{"a+b", "a b"}, {"%zz", "%zz"}, {"%4", "%4"}, {"%", "%"}, {"%41%62", "Ab"}};
  for (const auto& c : dec) EXPECT_EQ(UrlDecode(c.Encoded), std::string(c.Decoded)) << c.Encoded;
  EXPECT_EQ(UrlDecode("%00x"), std::string("\0x", 2));
  EXPECT_EQ(UrlDecode("a+b", false), "a+b");

  THttpFields q = ParseQuery("Payload=Data&&x&empty=&y=1=2&n%61me=v%20w");
  THttpFields expected = {{"Payload", "Data"}, {"x", ""}, {"empty", ""}, {"y", "1=2"}, {"name", "v w"}};
  EXPECT_EQ(q, expected);

  EXPECT_EQ(BuildUrl("http://h/p", {}), "http://h/p");
  EXPECT_EQ(BuildUrl("http://h/p", {{"a", "1 2"}, {"b", ""}}), "http://h/p?a=1%202&b=");
  EXPECT_EQ(BuildUrl("http://h/p?x=1", {{"a", "b"}}), "http://h/p?x=1&a=b");
}

TEST(HttpText, FieldTextIsSanitised) {
  EXPECT_EQ(SanitizeFieldText("a\r\nb\tc\x7f\x1f"), "a  b\tc  ");
  EXPECT_EQ(SanitizeFieldText("OK;\xC3\xBC"), "OK;\xC3\xBC");
  EXPECT_TRUE(IsValidFieldName("Set-Cookie"));
  EXPECT_FALSE(IsValidFieldName("Bad Name"));
  EXPECT_FALSE(IsValidFieldName("A:b"));
  EXPECT_FALSE(IsValidFieldName(""));
}
