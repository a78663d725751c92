#pragma once
// SMTP client over libcurl: one message per call, plain, STARTTLS or implicit TLS, optional AUTH.
#include <string>
#include <string_view>
#include <vector>

namespace lmr::platform {

enum class TSmtpTls { None, StartTls, Implicit };

struct TSmtpMail {
  std::string Host;
  int Port = 25;
  TSmtpTls Tls = TSmtpTls::None;  // StartTls: the session fails when the server does not offer it
  std::string User;               // empty: no AUTH, the message is still sent
  std::string Password;
  std::string AuthMechanism;      // e.g. "LOGIN"; empty: the best one the server offers
  std::string FromName;
  std::string FromAddress;
  std::string To;                 // address list: "," or ";" separated, display names allowed
  std::string Cc;
  std::string Subject;
  std::string Body;
  bool Html = false;
  long ConnectTimeoutMs = 15000;
  long TotalTimeoutMs = 60000;
  bool VerifyPeer = true;         // certificate chain and host name
  std::string CaFile;             // extra trusted roots (PEM); empty: the system's
};

// Sends the message; empty on success, else the error text (with the server's refusal line when there is one).
std::string SendSmtpMail(const TSmtpMail& mail);

struct TMailAddress {
  std::string Display;  // may be empty
  std::string Address;
};

// Splits an address list. False and `error` set when an entry is not a usable address.
bool ParseAddressList(std::string_view text, std::vector<TMailAddress>& out, std::string& error);

// The whole message (headers and quoted-printable UTF-8 body), lines ending in CR LF.
std::string BuildMailMessage(const TSmtpMail& mail, const std::string& dateText, const std::string& messageId);

std::string EncodeQuotedPrintable(std::string_view text);

}  // namespace lmr::platform
