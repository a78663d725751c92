#pragma once
// Routines of the server programs: sending one e-mail over SMTP.
#include <string>

namespace lmr {

// Connection limits and trust of SendEmail; the defaults suit the server programs.
struct TSendEmailOptions {
  long ConnectTimeoutMs = 15000;
  long TotalTimeoutMs = 120000;
  std::string CaFile;  // trusted roots (PEM) in place of the machine's; empty: the machine's
};

// Sends one message. To and CC are address lists ("," or ";" separated, display names allowed).
// useTLS: STARTTLS is required (TLS 1.2 or later, certificate chain and host name verified).
// A user name means AUTH LOGIN; an empty one sends without logging on. Returns true on success;
// otherwise errorText holds the reason (the server's refusal line when it gave one).
bool SendEmail(const std::string& toList, const std::string& ccList, const std::string& subject,
               const std::string& body, bool html, const std::string& smtpHost, const std::string& userName,
               const std::string& password, const std::string& fromName, const std::string& fromAddress, bool useTLS,
               int port, std::string& errorText, const TSendEmailOptions& options = {});

}  // namespace lmr
