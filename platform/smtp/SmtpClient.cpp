#include "SmtpClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <random>

namespace lmr::platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Header text on one line: control characters become spaces.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string Base64(std::string_view s) {
  std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(s.data()),
                          static_cast<int>(s.size()));
  out.resize(static_cast<std::size_t>(std::max(0, n)));
  return out;
}

// RFC 2047 encoded words for non-ASCII header text, split on UTF-8 character boundaries.
std::string EncodeHeaderWord(std::string_view text) {
  std::string s = OneLine(text);
  if (IsAscii(s)) return s;
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t end = std::min(s.size(), pos + 45);
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(s).substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::string FormatAddress(const TMailAddress& a) {
  if (a.Display.empty()) return a.Address;
  std::string display = OneLine(a.Display);
  if (!IsAscii(display)) return EncodeHeaderWord(display) + " <" + a.Address + ">";
  std::string quoted = "\"";
  for (char c : display) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + a.Address + ">";
}

std::string JoinAddresses(const std::vector<TMailAddress>& list) {
  std::string out;
  for (const auto& a : list) out += (out.empty() ? "" : ", ") + FormatAddress(a);
  return out;
}

bool IsUsableAddress(const std::string& a) {
  if (a.empty()) return false;
  for (char c : a) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') return false;
  }
  return true;
}

struct TUpload {
  const std::string* Data;
  std::size_t Offset = 0;
};

std::size_t OnRead(char* buffer, std::size_t size, std::size_t n, void* user) {
  auto* up = static_cast<TUpload*>(user);
  std::size_t take = std::min(size * n, up->Data->size() - up->Offset);
  std::copy_n(up->Data->data() + up->Offset, take, buffer);
  up->Offset += take;
  return take;
}

// Keeps the server's last error reply line (4xx/5xx).
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string line = Trim(std::string_view(data, size));
  if (line.size() >= 3 && (line[0] == '4' || line[0] == '5') && std::isdigit(static_cast<unsigned char>(line[1])))
    *static_cast<std::string*>(user) = OneLine(line);
  return 0;
}

std::string DateNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string NewMessageId(const std::string& from) {
  std::random_device rd;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x%08x", rd(), rd(), rd());
  std::size_t at = from.find('@');
  return std::string("<") + buf + "@" + (at == std::string::npos ? std::string("localhost") : from.substr(at + 1)) + ">";
}

}  // namespace

bool ParseAddressList(std::string_view text, std::vector<TMailAddress>& out, std::string& error) {
  std::vector<std::string> items;
  std::string current;
  bool quoted = false, angle = false;
  for (char c : text) {
    if (c == '"' && !angle) quoted = !quoted;
    if (c == '<' && !quoted) angle = true;
    if (c == '>' && !quoted) angle = false;
    if ((c == ',' || c == ';') && !quoted && !angle) {
      items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  items.push_back(current);
  for (const auto& raw : items) {
    std::string item = Trim(raw);
    if (item.empty()) continue;
    TMailAddress a;
    std::size_t lt = item.rfind('<');
    std::size_t gt = item.rfind('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
      a.Address = Trim(std::string_view(item).substr(lt + 1, gt - lt - 1));
      std::string display = Trim(std::string_view(item).substr(0, lt));
      if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
        std::string unq;
        for (std::size_t i = 1; i + 1 < display.size(); ++i) {
          if (display[i] == '\\' && i + 2 < display.size()) ++i;
          unq += display[i];
        }
        display = unq;
      }
      a.Display = display;
    } else {
      a.Address = item;
    }
    bool control = std::any_of(item.begin(), item.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (control || !IsUsableAddress(a.Address)) {
      error = "Invalid e-mail address: " + OneLine(item);
      return false;
    }
    out.push_back(std::move(a));
  }
  return true;
}

std::string EncodeQuotedPrintable(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  std::size_t start = 0;
  bool firstLine = true;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!firstLine) out += "\r\n";
    firstLine = false;
    std::size_t len = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      bool literal = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && i == 0)) ||
                     ((c == ' ' || c == '\t') && !last);
      std::string token = literal ? std::string(1, static_cast<char>(c))
                                  : std::string{'=', hex[c >> 4], hex[c & 15]};
      if (len + token.size() > 75) {
        out += "=\r\n";
        len = 0;
      }
      out += token;
      len += token.size();
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string BuildMailMessage(const TSmtpMail& mail, const std::string& dateText, const std::string& messageId) {
  std::vector<TMailAddress> to, cc;
  std::string ignored;
  ParseAddressList(mail.To, to, ignored);
  ParseAddressList(mail.Cc, cc, ignored);
  TMailAddress from{mail.FromName, OneLine(mail.FromAddress)};
  std::string m;
  m += "Date: " + dateText + "\r\n";
  m += "From: " + FormatAddress(from) + "\r\n";
  if (!to.empty()) m += "To: " + JoinAddresses(to) + "\r\n";
  if (!cc.empty()) m += "Cc: " + JoinAddresses(cc) + "\r\n";
  m += "Subject: " + EncodeHeaderWord(mail.Subject) + "\r\n";
  m += "Message-ID: " + messageId + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += std::string("Content-Type: ") + (mail.Html ? "text/html" : "text/plain") + "; charset=utf-8\r\n";
  m += "Content-Transfer-Encoding: quoted-printable\r\n";
  m += "\r\n";
  m += EncodeQuotedPrintable(mail.Body);
  m += "\r\n";
  return m;
}

std::string SendSmtpMail(const TSmtpMail& mail) {
  std::vector<TMailAddress> to, cc;
  std::string error;
  if (!ParseAddressList(mail.To, to, error) || !ParseAddressList(mail.Cc, cc, error)) return error;
  if (to.empty() && cc.empty()) return "No recipient address";
  if (!IsUsableAddress(mail.FromAddress)) return "Invalid sender address: " + OneLine(mail.FromAddress);
  if (mail.Host.empty()) return "No SMTP host";

  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) return "cannot create SMTP client";
  std::string host = mail.Host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = std::string(mail.Tls == TSmtpTls::Implicit ? "smtps://" : "smtp://") + host + ":" +
                    std::to_string(mail.Port);
  std::string message = BuildMailMessage(mail, DateNow(), NewMessageId(mail.FromAddress));
  TUpload upload{&message};
  curl_slist* rcpts = nullptr;
  for (const auto* list : {&to, &cc})
    for (const auto& a : *list) rcpts = curl_slist_append(rcpts, ("<" + a.Address + ">").c_str());
  std::string from = "<" + mail.FromAddress + ">";
  std::string loginOptions = "AUTH=" + mail.AuthMechanism;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string serverReply;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, mail.ConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, mail.TotalTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_USE_SSL, mail.Tls == TSmtpTls::None ? static_cast<long>(CURLUSESSL_NONE)
                                                                     : static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, mail.VerifyPeer ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, mail.VerifyPeer ? 2L : 0L);
  if (!mail.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, mail.CaFile.c_str());
  if (!mail.User.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, mail.User.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, mail.Password.c_str());
    if (!mail.AuthMechanism.empty()) curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, loginOptions.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &serverReply);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    if (!serverReply.empty() && error.find(serverReply) == std::string::npos) error += " (" + serverReply + ")";
  }
  curl_slist_free_all(rcpts);
  curl_easy_cleanup(curl);
  return error;
}

}  // namespace lmr::platform
