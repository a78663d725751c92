#include <gtest/gtest.h>

#include <memory>

#include "LmrServerLib.h"
#include "SmtpTestServer.h"
#include "TestCertificate.h"

using namespace lmr;
namespace lt = lmr::platform::testing;

namespace {

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.compare(i, 3, "=\r\n") == 0) {
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

std::string BodyOf(const std::string& data) {
  size_t p = data.find("\r\n\r\n");
  return p == std::string::npos ? "" : data.substr(p + 4);
}

bool Has(const std::string& data, const std::string& part) { return data.find(part) != std::string::npos; }

class SendEmailTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFolder = lt::MakeTempFolder("lmr-sendemail");
    FCert = lt::MakeSelfSignedCertificate(FFolder, "mail", "127.0.0.1", {"IP:127.0.0.1"});
    FOtherCert = lt::MakeSelfSignedCertificate(FFolder, "other", "mail.other.test", {"DNS:mail.other.test"});
    FOptions.ConnectTimeoutMs = 5000;
    FOptions.TotalTimeoutMs = 10000;
    FOptions.CaFile = FCert.CertFile;
  }
  void TearDown() override {
    if (FServer) FServer->Stop();
    lt::RemoveFolder(FFolder);
  }
  void StartServer(lt::TSmtpTestServerOptions o) {
    if (FServer) FServer->Stop();
    if (o.CertFile.empty()) {
      o.CertFile = FCert.CertFile;
      o.KeyFile = FCert.KeyFile;
    }
    FServer = std::make_unique<lt::TSmtpTestServer>(o);
    std::string error;
    ASSERT_TRUE(FServer->Start(error)) << error;
  }
  bool Send(const std::string& to, const std::string& cc, const std::string& body, bool html, const std::string& user,
            const std::string& password, bool tls, std::string& error) {
    return SendEmail(to, cc, "Daily report", body, html, "127.0.0.1", user, password, "Lumarel Reports",
                     "reports@lmr.test", tls, FServer->Port(), error, FOptions);
  }

  std::string FFolder;
  lt::TTestCertificate FCert, FOtherCert;
  TSendEmailOptions FOptions;
  std::unique_ptr<lt::TSmtpTestServer> FServer;
};

}  // namespace

TEST_F(SendEmailTest, OneMessageToEveryRecipientOverStartTlsWithAuthLogin) {
  lt::TSmtpTestServerOptions o;
  o.OfferStartTls = true;
  o.User = "mailer";
  o.Password = "s3cret";
  StartServer(o);
  const std::string body = "<p>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC</p>";
  std::string error = "stale";
  EXPECT_TRUE(Send("a@x;b@y", "", body, true, "mailer", "s3cret", true, error));
  EXPECT_EQ(error, "");
  auto messages = FServer->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto& m = messages[0];
  EXPECT_EQ(m.Recipients, (std::vector<std::string>{"a@x", "b@y"}));
  EXPECT_EQ(m.MailFrom, "reports@lmr.test");
  EXPECT_TRUE(m.Tls);
  EXPECT_EQ(m.AuthUser, "mailer");
  EXPECT_EQ(m.AuthMechanism, "LOGIN");
  EXPECT_TRUE(Has(m.Data, "To: a@x, b@y\r\n")) << m.Data;
  EXPECT_FALSE(Has(m.Data, "Cc:"));
  EXPECT_TRUE(Has(m.Data, "From: \"Lumarel Reports\" <reports@lmr.test>\r\n"));
  EXPECT_TRUE(Has(m.Data, "Subject: Daily report\r\n"));
  EXPECT_TRUE(Has(m.Data, "Content-Type: text/html; charset=utf-8\r\n"));
  EXPECT_TRUE(Has(m.Data, "Content-Transfer-Encoding: quoted-printable\r\n"));
  EXPECT_EQ(DecodeQuotedPrintable(BodyOf(m.Data)), body + "\r\n");
}

TEST_F(SendEmailTest, EmptyUserNameSendsWithoutLogon) {
  StartServer({});
  std::string error;
  EXPECT_TRUE(Send("Ann <ann@x.test>", "boss@y.test", "plain text", false, "", "", false, error)) << error;
  auto messages = FServer->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].AuthUser, "");
  EXPECT_FALSE(messages[0].Tls);
  EXPECT_EQ(messages[0].Recipients, (std::vector<std::string>{"ann@x.test", "boss@y.test"}));
  EXPECT_TRUE(Has(messages[0].Data, "Content-Type: text/plain; charset=utf-8\r\n"));
  EXPECT_TRUE(Has(messages[0].Data, "Cc: boss@y.test\r\n"));
}

TEST_F(SendEmailTest, FailuresGiveTheErrorTextAndSendNothing) {
  const struct {
    const char* Name;
    bool OfferStartTls;
    bool OtherHostCert;
    const char* Password;
    int Port;  // 0: the server's
    const char* ErrorPart;
  } cases[] = {
      {"TLS required but not offered", false, false, "s3cret", 0, "STARTTLS"},
      {"certificate names another host", true, true, "s3cret", 0, "SSL"},
      {"wrong password", true, false, "wrong", 0, "535 5.7.8 Authentication credentials invalid"},
      {"bad port", true, false, "s3cret", 70000, "Invalid SMTP port 70000"},
  };
  for (const auto& c : cases) {
    lt::TSmtpTestServerOptions o;
    o.OfferStartTls = c.OfferStartTls;
    o.User = "mailer";
    o.Password = "s3cret";
    if (c.OtherHostCert) {
      o.CertFile = FOtherCert.CertFile;
      o.KeyFile = FOtherCert.KeyFile;
    }
    StartServer(o);
    FOptions.CaFile = c.OtherHostCert ? FOtherCert.CertFile : FCert.CertFile;  // trusted either way
    std::string error;
    EXPECT_FALSE(SendEmail("a@x.test", "", "s", "b", false, "127.0.0.1", "mailer", c.Password, "", "r@lmr.test", true,
                           c.Port ? c.Port : FServer->Port(), error, FOptions))
        << c.Name;
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << c.Name;
    EXPECT_TRUE(FServer->Messages().empty()) << c.Name;
  }
}
