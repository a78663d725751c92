#include "SmtpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>

namespace lmr::platform::testing {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string DecodeBase64(const std::string& in) {
  std::string out(in.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  if (n < 0) return {};
  std::size_t pad = 0;
  for (auto it = in.rbegin(); it != in.rend() && *it == '='; ++it) ++pad;
  out.resize(static_cast<std::size_t>(n) - std::min<std::size_t>(pad, static_cast<std::size_t>(n)));
  return out;
}

std::string AngleAddress(const std::string& arg) {
  std::size_t lt = arg.find('<'), gt = arg.find('>');
  if (lt == std::string::npos || gt == std::string::npos || gt < lt) return arg;
  return arg.substr(lt + 1, gt - lt - 1);
}

// One client connection, plain or TLS.
class TConnection {
public:
  TConnection(int fd, SSL_CTX* ctx) : FFd(fd), FCtx(ctx) {}
  ~TConnection() {
    if (FSsl) {
      SSL_shutdown(FSsl);
      SSL_free(FSsl);
    }
  }
  bool StartTls() {
    FSsl = SSL_new(FCtx);
    SSL_set_fd(FSsl, FFd);
    FBuffer.clear();
    return SSL_accept(FSsl) == 1;
  }
  bool Tls() const { return FSsl != nullptr; }
  bool ReadLine(std::string& line) {
    for (;;) {
      std::size_t nl = FBuffer.find("\r\n");
      if (nl != std::string::npos) {
        line = FBuffer.substr(0, nl);
        FBuffer.erase(0, nl + 2);
        return true;
      }
      char buf[4096];
      int n = FSsl ? SSL_read(FSsl, buf, sizeof buf) : static_cast<int>(::recv(FFd, buf, sizeof buf, 0));
      if (n <= 0) return false;
      FBuffer.append(buf, static_cast<std::size_t>(n));
    }
  }
  void Write(const std::string& text) {
    std::string data = text + "\r\n";
    if (FSsl)
      SSL_write(FSsl, data.data(), static_cast<int>(data.size()));
    else
      ::send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
  }

private:
  int FFd;
  SSL_CTX* FCtx;
  SSL* FSsl = nullptr;
  std::string FBuffer;
};

}  // namespace

TSmtpTestServer::TSmtpTestServer(TSmtpTestServerOptions options) : FOptions(std::move(options)) {}

TSmtpTestServer::~TSmtpTestServer() {
  Stop();
  if (FSslContext) SSL_CTX_free(static_cast<SSL_CTX*>(FSslContext));
}

bool TSmtpTestServer::Start(std::string& error) {
  // OpenSSL writes with write(2); a client that hangs up must not kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  if (FOptions.ImplicitTls || FOptions.OfferStartTls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    FSslContext = ctx;
    if (SSL_CTX_use_certificate_chain_file(ctx, FOptions.CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, FOptions.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      error = "cannot load test certificate";
      return false;
    }
  }
  FListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListenFd, 16) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = "cannot listen";
    return false;
  }
  FPort = ntohs(addr.sin_port);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void TSmtpTestServer::Stop() {
  if (FStopping.exchange(true)) return;
  if (FListenFd >= 0) ::shutdown(FListenFd, SHUT_RDWR);
  if (FAcceptThread.joinable()) FAcceptThread.join();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (int fd : FConnectionFds) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : FConnections)
    if (t.joinable()) t.join();
  if (FListenFd >= 0) ::close(FListenFd);
  FListenFd = -1;
}

std::vector<TSmtpReceivedMail> TSmtpTestServer::Messages() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FMessages;
}

void TSmtpTestServer::AcceptLoop() {
  while (!FStopping) {
    int fd = ::accept(FListenFd, nullptr, nullptr);
    if (fd < 0) return;
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::lock_guard<std::mutex> lock(FMutex);
    FConnectionFds.push_back(fd);
    FConnections.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

void TSmtpTestServer::Serve(int fd) {
  TConnection conn(fd, static_cast<SSL_CTX*>(FSslContext));
  if (FOptions.ImplicitTls && !conn.StartTls()) return;
  conn.Write("220 lmr-test ESMTP");
  TSmtpReceivedMail mail;
  std::string authUser, authMechanism;
  bool mailStarted = false;
  std::string line;
  auto checkLogin = [&](const std::string& user, const std::string& pass, const std::string& mechanism) {
    if (user == FOptions.User && pass == FOptions.Password && !FOptions.User.empty()) {
      authUser = user;
      authMechanism = mechanism;
      conn.Write("235 2.7.0 Authentication successful");
    } else {
      conn.Write("535 5.7.8 Authentication credentials invalid");
    }
  };
  while (conn.ReadLine(line)) {
    std::string verb = Upper(line.substr(0, line.find(' ')));
    std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (verb == "EHLO") {
      std::vector<std::string> caps = {"lmr-test"};
      if (FOptions.OfferStartTls && !conn.Tls()) caps.push_back("STARTTLS");
      if (!FOptions.AuthMechanisms.empty()) caps.push_back("AUTH " + FOptions.AuthMechanisms);
      caps.push_back("8BITMIME");
      for (std::size_t i = 0; i < caps.size(); ++i) conn.Write("250" + std::string(i + 1 < caps.size() ? "-" : " ") + caps[i]);
    } else if (verb == "HELO") {
      conn.Write("250 lmr-test");
    } else if (verb == "STARTTLS") {
      if (!FOptions.OfferStartTls || conn.Tls()) {
        conn.Write("502 5.5.1 Not supported");
        continue;
      }
      conn.Write("220 2.0.0 Ready to start TLS");
      if (!conn.StartTls()) return;
    } else if (verb == "AUTH") {
      std::string mech = Upper(arg.substr(0, arg.find(' ')));
      std::string initial = arg.find(' ') == std::string::npos ? "" : arg.substr(arg.find(' ') + 1);
      if (FOptions.AuthMechanisms.find(mech) == std::string::npos || mech.empty()) {
        conn.Write("504 5.5.4 Unrecognized authentication type");
      } else if (mech == "PLAIN") {
        if (initial.empty()) {
          conn.Write("334 ");
          if (!conn.ReadLine(initial)) return;
        }
        std::string plain = DecodeBase64(initial);
        std::size_t a = plain.find('\0'), b = a == std::string::npos ? a : plain.find('\0', a + 1);
        if (b == std::string::npos)
          conn.Write("501 5.5.2 Bad AUTH PLAIN data");
        else
          checkLogin(plain.substr(a + 1, b - a - 1), plain.substr(b + 1), "PLAIN");
      } else if (mech == "LOGIN") {
        std::string user64 = initial, pass64;
        if (user64.empty()) {
          conn.Write("334 VXNlcm5hbWU6");
          if (!conn.ReadLine(user64)) return;
        }
        conn.Write("334 UGFzc3dvcmQ6");
        if (!conn.ReadLine(pass64)) return;
        checkLogin(DecodeBase64(user64), DecodeBase64(pass64), "LOGIN");
      } else {
        conn.Write("504 5.5.4 Unrecognized authentication type");
      }
    } else if (verb == "MAIL") {
      if (!FOptions.User.empty() && authUser.empty()) {
        conn.Write("530 5.7.0 Authentication required");
        continue;
      }
      mail = TSmtpReceivedMail{};
      mail.MailFrom = AngleAddress(arg);
      mailStarted = true;
      conn.Write("250 2.1.0 Ok");
    } else if (verb == "RCPT") {
      if (!mailStarted) {
        conn.Write("503 5.5.1 Need MAIL first");
        continue;
      }
      std::string rcpt = AngleAddress(arg);
      if (std::find(FOptions.RejectRecipients.begin(), FOptions.RejectRecipients.end(), rcpt) !=
          FOptions.RejectRecipients.end()) {
        conn.Write("550 5.1.1 <" + rcpt + ">: Recipient address rejected: User unknown");
        continue;
      }
      mail.Recipients.push_back(rcpt);
      conn.Write("250 2.1.5 Ok");
    } else if (verb == "DATA") {
      if (mail.Recipients.empty()) {
        conn.Write("503 5.5.1 Need RCPT first");
        continue;
      }
      conn.Write("354 End data with <CR><LF>.<CR><LF>");
      std::string data;
      for (;;) {
        if (!conn.ReadLine(line)) return;
        if (line == ".") break;
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        data += line + "\r\n";
      }
      mail.Data = data;
      mail.AuthUser = authUser;
      mail.AuthMechanism = authMechanism;
      mail.Tls = conn.Tls();
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FMessages.push_back(mail);
      }
      mailStarted = false;
      conn.Write("250 2.0.0 Ok: queued");
    } else if (verb == "RSET") {
      mailStarted = false;
      conn.Write("250 2.0.0 Ok");
    } else if (verb == "NOOP") {
      conn.Write("250 2.0.0 Ok");
    } else if (verb == "QUIT") {
      conn.Write("221 2.0.0 Bye");
      return;
    } else {
      conn.Write("500 5.5.2 Unrecognised command");
    }
  }
}

}  // namespace lmr::platform::testing
