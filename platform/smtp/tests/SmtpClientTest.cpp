#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SmtpClient.h"
#include "SmtpTestServer.h"
#include "TestCertificate.h"

using namespace lmr::platform;
namespace lt = lmr::platform::testing;

namespace {

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() + 1) {
      if (text.compare(i, 3, "=\r\n") == 0) {
        i += 2;
        continue;
      }
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string BodyOf(const std::string& data) {
  std::size_t p = data.find("\r\n\r\n");
  return p == std::string::npos ? "" : data.substr(p + 4);
}

class TSmtpTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFolder = lt::MakeTempFolder("lmr-smtp");
    FCert = lt::MakeSelfSignedCertificate(FFolder, "mail", "127.0.0.1", {"IP:127.0.0.1"});
    FOtherCert = lt::MakeSelfSignedCertificate(FFolder, "other", "mail.other.test", {"DNS:mail.other.test"});
  }
  void TearDown() override {
    if (FServer) FServer->Stop();
    lt::RemoveFolder(FFolder);
  }
  void StartServer(lt::TSmtpTestServerOptions options) {
    if (options.CertFile.empty()) {
      options.CertFile = FCert.CertFile;
      options.KeyFile = FCert.KeyFile;
    }
    FServer = std::make_unique<lt::TSmtpTestServer>(options);
    std::string error;
    ASSERT_TRUE(FServer->Start(error)) << error;
  }
  TSmtpMail Mail(TSmtpTls tls, const std::string& user = "", const std::string& password = "") const {
    TSmtpMail m;
    m.Host = "127.0.0.1";
    m.Port = FServer->Port();
    m.Tls = tls;
    m.User = user;
    m.Password = password;
    m.FromName = "Lumarel Reports";
    m.FromAddress = "reports@lmr.test";
    m.To = "a@x.test; \"Doe, John\" <john@y.test>";
    m.Subject = "Weekly report";
    m.Body = "<p>Gr\xC3\xBC\xC3\x9F" "e</p>";
    m.Html = true;
    m.ConnectTimeoutMs = 5000;
    m.TotalTimeoutMs = 10000;
    m.CaFile = FCert.CertFile;
    return m;
  }

  std::string FFolder;
  lt::TTestCertificate FCert, FOtherCert;
  std::unique_ptr<lt::TSmtpTestServer> FServer;
};

}  // namespace

TEST_F(TSmtpTest, PlainWithoutAuthSendsToEveryRecipient) {
  StartServer({});
  TSmtpMail m = Mail(TSmtpTls::None);
  m.Cc = "boss@z.test";
  EXPECT_EQ(SendSmtpMail(m), "");
  auto messages = FServer->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto& got = messages[0];
  EXPECT_EQ(got.MailFrom, "reports@lmr.test");
  EXPECT_EQ(got.Recipients, (std::vector<std::string>{"a@x.test", "john@y.test", "boss@z.test"}));
  EXPECT_EQ(got.AuthUser, "");
  EXPECT_FALSE(got.Tls);
  EXPECT_NE(got.Data.find("From: \"Lumarel Reports\" <reports@lmr.test>\r\n"), std::string::npos) << got.Data;
  EXPECT_NE(got.Data.find("To: a@x.test, \"Doe, John\" <john@y.test>\r\n"), std::string::npos);
  EXPECT_NE(got.Data.find("Cc: boss@z.test\r\n"), std::string::npos);
  EXPECT_NE(got.Data.find("Subject: Weekly report\r\n"), std::string::npos);
  EXPECT_NE(got.Data.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(got.Data.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  EXPECT_EQ(DecodeQuotedPrintable(BodyOf(got.Data)), "<p>Gr\xC3\xBC\xC3\x9F" "e</p>\r\n");
}

TEST_F(TSmtpTest, TlsAndAuthForms) {
  struct {
    const char* Name;
    bool Implicit;
    const char* Mechanisms;
    TSmtpTls Tls;
  } cases[] = {
      {"starttls+plain", false, "PLAIN", TSmtpTls::StartTls},
      {"starttls+login", false, "LOGIN", TSmtpTls::StartTls},
      {"implicit+login", true, "LOGIN", TSmtpTls::Implicit},
      {"plain+plain", false, "PLAIN LOGIN", TSmtpTls::None},
  };
  for (const auto& c : cases) {
    lt::TSmtpTestServerOptions o;
    o.ImplicitTls = c.Implicit;
    o.OfferStartTls = !c.Implicit;
    o.AuthMechanisms = c.Mechanisms;
    o.User = "mailer";
    o.Password = "s3cret";
    StartServer(o);
    TSmtpMail m = Mail(c.Tls, "mailer", "s3cret");
    m.Html = false;
    m.Body = "plain text";
    EXPECT_EQ(SendSmtpMail(m), "") << c.Name;
    auto messages = FServer->Messages();
    ASSERT_EQ(messages.size(), 1u) << c.Name;
    EXPECT_EQ(messages[0].AuthUser, "mailer") << c.Name;
    EXPECT_EQ(messages[0].AuthMechanism, std::string(c.Mechanisms).substr(0, 5)) << c.Name;
    EXPECT_EQ(messages[0].Tls, c.Tls != TSmtpTls::None) << c.Name;
    EXPECT_NE(messages[0].Data.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    FServer->Stop();
  }
}

TEST_F(TSmtpTest, FailuresGiveErrorTextAndSendNothing) {
  struct {
    const char* Name;
    bool OfferStartTls;
    bool OtherHostCert;
    TSmtpTls Tls;
    const char* Password;
    const char* To;
    const char* ErrorPart;
  } cases[] = {
      {"wrong password", true, false, TSmtpTls::StartTls, "wrong", "a@x.test", "535 5.7.8 Authentication credentials invalid"},
      {"no STARTTLS offered", false, false, TSmtpTls::StartTls, "s3cret", "a@x.test", "STARTTLS"},
      {"certificate for another host", true, true, TSmtpTls::StartTls, "s3cret", "a@x.test", "SSL"},
      {"recipient refused", true, false, TSmtpTls::StartTls, "s3cret", "a@x.test; gone@x.test",
       "550 5.1.1 <gone@x.test>: Recipient address rejected: User unknown"},
      {"bad address", true, false, TSmtpTls::StartTls, "s3cret", "a@x.test; bad address@x.test",
       "Invalid e-mail address: bad address@x.test"},
      {"no recipient", true, false, TSmtpTls::StartTls, "s3cret", " ; ", "No recipient address"},
  };
  for (const auto& c : cases) {
    lt::TSmtpTestServerOptions o;
    o.OfferStartTls = c.OfferStartTls;
    o.User = "mailer";
    o.Password = "s3cret";
    o.RejectRecipients = {"gone@x.test"};
    if (c.OtherHostCert) {
      o.CertFile = FOtherCert.CertFile;
      o.KeyFile = FOtherCert.KeyFile;
    }
    StartServer(o);
    TSmtpMail m = Mail(c.Tls, "mailer", c.Password);
    if (c.OtherHostCert) m.CaFile = FOtherCert.CertFile;  // trusted, but names another host
    m.To = c.To;
    std::string error = SendSmtpMail(m);
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << c.Name << ": " << error;
    EXPECT_TRUE(FServer->Messages().empty()) << c.Name;
    FServer->Stop();
  }
}

TEST_F(TSmtpTest, ServerThatNeverGreetsTimesOut) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  TSmtpMail m;
  m.Host = "127.0.0.1";
  m.Port = ntohs(addr.sin_port);
  m.FromAddress = "r@lmr.test";
  m.To = "a@x.test";
  m.ConnectTimeoutMs = 200;
  m.TotalTimeoutMs = 300;
  std::string error = SendSmtpMail(m);
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
  ::close(fd);
}

TEST(SmtpText, AddressLists) {
  std::vector<TMailAddress> list;
  std::string error;
  ASSERT_TRUE(ParseAddressList("a@x.test;b@y.test, \"Doe, John\" <john@y.test> ;; Mary <m@z.test>,", list, error));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Address, "a@x.test");
  EXPECT_EQ(list[1].Address, "b@y.test");
  EXPECT_EQ(list[2].Display, "Doe, John");
  EXPECT_EQ(list[2].Address, "john@y.test");
  EXPECT_EQ(list[3].Display, "Mary");
  EXPECT_EQ(list[3].Address, "m@z.test");

  for (const char* bad : {"a@x.test\r\nRCPT TO:<evil@x.test>", "<>", "Name <a b@x.test>"}) {
    std::vector<TMailAddress> l;
    EXPECT_FALSE(ParseAddressList(bad, l, error)) << bad;
  }
}

TEST(SmtpText, QuotedPrintable) {
  struct {
    std::string Plain;
    std::string Encoded;
  } cases[] = {
      {"abc", "abc"},
      {"a=b", "a=3Db"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr=C3=BC=C3=9Fe"},
      {"line1\nline2\r\nline3", "line1\r\nline2\r\nline3"},
      {"trailing space \nx", "trailing space=20\r\nx"},
      {".dot first", "=2Edot first"},
      {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
      {std::string(74, 'a') + "\xC3\xBC", std::string(74, 'a') + "=\r\n=C3=BC"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeQuotedPrintable(c.Plain), c.Encoded) << c.Plain;
}

TEST(SmtpText, HeadersAreEncodedAndSingleLine) {
  TSmtpMail m;
  m.FromName = "J\xC3\xBCrgen";
  m.FromAddress = "j@x.test";
  m.To = "a@x.test";
  m.Subject = "Bericht f\xC3\xBCr\r\nBcc: evil@x.test";
  std::string msg = BuildMailMessage(m, "Thu, 17 Dec 2026 12:00:00 +0000", "<1@x.test>");
  EXPECT_NE(msg.find("From: =?UTF-8?B?SsO8cmdlbg==?= <j@x.test>\r\n"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("\r\nBcc:"), std::string::npos) << msg;
  EXPECT_NE(msg.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(msg.find("Date: Thu, 17 Dec 2026 12:00:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(msg.find("Message-ID: <1@x.test>\r\n"), std::string::npos);
}
