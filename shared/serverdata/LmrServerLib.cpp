#include "LmrServerLib.h"

#include <exception>

#include "SmtpClient.h"

namespace lmr {

bool SendEmail(const std::string& toList, const std::string& ccList, const std::string& subject,
               const std::string& body, bool html, const std::string& smtpHost, const std::string& userName,
               const std::string& password, const std::string& fromName, const std::string& fromAddress, bool useTLS,
               int port, std::string& errorText, const TSendEmailOptions& options) {
  errorText.clear();
  if (port <= 0 || port > 65535) {
    errorText = "Invalid SMTP port " + std::to_string(port);
    return false;
  }
  try {
    platform::TSmtpMail mail;
    mail.Host = smtpHost;
    mail.Port = port;
    mail.Tls = useTLS ? platform::TSmtpTls::StartTls : platform::TSmtpTls::None;
    mail.User = userName;
    mail.Password = password;
    mail.AuthMechanism = "LOGIN";
    mail.FromName = fromName;
    mail.FromAddress = fromAddress;
    mail.To = toList;
    mail.Cc = ccList;
    mail.Subject = subject;
    mail.Body = body;
    mail.Html = html;
    mail.ConnectTimeoutMs = options.ConnectTimeoutMs;
    mail.TotalTimeoutMs = options.TotalTimeoutMs;
    mail.VerifyPeer = true;
    mail.CaFile = options.CaFile;
    errorText = platform::SendSmtpMail(mail);
  } catch (const std::exception& e) {
    errorText = e.what();
  }
  return errorText.empty();
}

}  // namespace lmr
