#pragma once
// A small SMTP server on a loopback port for tests: EHLO, STARTTLS, implicit TLS, AUTH PLAIN/LOGIN,
// MAIL/RCPT/DATA. Received messages are recorded.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lmr::platform::testing {

struct TSmtpTestServerOptions {
  bool ImplicitTls = false;               // TLS from the first byte
  bool OfferStartTls = false;
  std::string CertFile, KeyFile;          // needed for either TLS form
  std::string AuthMechanisms = "PLAIN LOGIN";  // offered in EHLO; empty: no AUTH
  std::string User, Password;             // User set: MAIL needs a successful AUTH
  std::vector<std::string> RejectRecipients;  // answered 550
};

struct TSmtpReceivedMail {
  std::string MailFrom;
  std::vector<std::string> Recipients;
  std::string Data;       // message text, dot-stuffing removed, CR LF line ends
  std::string AuthUser;   // empty when no AUTH took place
  std::string AuthMechanism;
  bool Tls = false;
};

class TSmtpTestServer {
public:
  explicit TSmtpTestServer(TSmtpTestServerOptions options);
  ~TSmtpTestServer();
  bool Start(std::string& error);  // 127.0.0.1, ephemeral port
  void Stop();
  uint16_t Port() const { return FPort; }
  std::vector<TSmtpReceivedMail> Messages() const;

private:
  void AcceptLoop();
  void Serve(int fd);

  TSmtpTestServerOptions FOptions;
  void* FSslContext = nullptr;  // SSL_CTX
  int FListenFd = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStopping{false};
  std::thread FAcceptThread;
  mutable std::mutex FMutex;
  std::vector<std::thread> FConnections;
  std::vector<int> FConnectionFds;
  std::vector<TSmtpReceivedMail> FMessages;
};

}  // namespace lmr::platform::testing
