#include "LmrLib.h"

#include <langinfo.h>
#include <locale.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lmr {
namespace {

char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char UpperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

size_t FindIgnoreCase(const std::string& text, const std::string& sub, size_t from) {
  if (sub.empty() || sub.size() > text.size()) return std::string::npos;
  for (size_t i = from; i + sub.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < sub.size() && LowerChar(text[i + j]) == LowerChar(sub[j])) ++j;
    if (j == sub.size()) return i;
  }
  return std::string::npos;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string Hex(const unsigned char* data, size_t len, bool upper) {
  static const char* lowerDigits = "0123456789abcdef";
  static const char* upperDigits = "0123456789ABCDEF";
  const char* digits = upper ? upperDigits : lowerDigits;
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0x0F];
  }
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& text, bool upper) {
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), buf, &len, md, nullptr) != 1) return "";
  return Hex(buf, len, upper);
}

TLmrFormatSettings& FormatSettingsStore() {
  static TLmrFormatSettings settings;
  return settings;
}

const char* const kEndpointSettingNames[] = {
    "LmrHubDebugEnabled", "LmrHubDebugReportingLevel", "LmrUpUIInactiveTimeout",
    "LmrUpToLmrHubUploadErrorsTimeout", "URLCacheMaxAge", "URLFieldScanMaxTime", "URLFieldScanMaxFields",
    "URLFieldScanLogEnabled", "URLFieldMatches", "URLFieldMatchesRolesList", "URLFieldMatchesExesList",
    "ExesToExcludeList", "WindowClassesToExcludeList", "URLsToExcludeList", "BrowserExesList",
    "LmrHubUploadInterval", "LmrHubRetryFolderMaxFiles", "LmrHubRetryCachePurgeRepeatInterval",
    "LmrHubRetryCachePurgeMaxProcessingTime", "LmrHubRetryCacheFileMaxAge", "LmrHubUploadFailureRecoveryPeriod",
    "LmrHubUploadFailureRecoveryPeriodForPortables", "LmrHubDataPort", "IncludesRTTData", "IncludePerfMonData",
    "PerfMonSnapshotInterval", "PerfMonSnapshotHistoryMaxEntries", "LmrHubStatusReport", "IncludeRTTData",
    "LmrWebServiceURL", "WERLmrUIPopupsDisabled", "EventMessageRepeatFilterEnabled",
    "EventMessageRepeatFilterTimeout", "AgentDefaultState", "SuspendedUserGroupsList", "ActivatedUserGroupsList",
    "AgentMaxRestarts", "UserGroupsToIncludeList", "IncludeBrowserURL", "IncludeBrowserWindowTitle",
    "IncludeNonBrowserWindowTitle", "IncludeIPAddress", "IgnoreInactiveState", "ActiveTimeLowValueCutoff",
    "ActiveTimeHighValueCutoff", "DXRHighValueCutoff"};

// Protocol and host of a URL in the form protocol://[user@]host[:port]/...; both empty when the
// text has no "://".
void SplitURL(const std::string& url, std::string& protocol, std::string& host, std::string& port) {
  protocol.clear();
  host.clear();
  port.clear();
  size_t sep = url.find("://");
  if (sep == std::string::npos) return;
  protocol = url.substr(0, sep);
  size_t start = sep + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  size_t colon;
  if (!authority.empty() && authority[0] == '[') {  // IPv6 literal
    size_t close = authority.find(']');
    colon = close == std::string::npos ? std::string::npos : authority.find(':', close);
  } else {
    colon = authority.find(':');
  }
  if (colon != std::string::npos) {
    port = authority.substr(colon + 1);
    authority.erase(colon);
  }
  host = authority;
}

}  // namespace

// ---- text helpers ----
namespace text {
std::string LowerCase(const std::string& text) {
  std::string out(text);
  for (auto& c : out) c = LowerChar(c);
  return out;
}

std::string UpperCase(const std::string& text) {
  std::string out(text);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

bool StartsText(const std::string& prefix, const std::string& text) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(const std::string& suffix, const std::string& text) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsText(const std::string& text, const std::string& sub) {
  return sub.empty() || FindIgnoreCase(text, sub, 0) != std::string::npos;
}

std::string ReplaceTextIgnoreCase(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = FindIgnoreCase(text, from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace text

using namespace text;

// ---- number format ----

const TLmrFormatSettings& LmrFormatSettings() { return FormatSettingsStore(); }

void InitialiseLmrFormatSettings(bool serverProgram, bool parsesDateTexts) {
  TLmrFormatSettings& fs = FormatSettingsStore();
  // The machine's locale is only looked at; the process keeps C-locale number conventions.
  fs.ThousandSeparator = ',';
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* sep = nl_langinfo_l(THOUSEP, loc);
    if (sep && sep[0] && static_cast<unsigned char>(sep[0]) < 0x80) fs.ThousandSeparator = sep[0];
    freelocale(loc);
  }
  fs.DecimalSeparator = '.';
  if (serverProgram) fs.ThousandSeparator = ',';
  if (parsesDateTexts) {
    fs.DateSeparator = '-';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.ShortTimeFormat = "hh:nn:ss";
  }
}

// ---- numbers and small values ----

std::string FloatToStrTwoDecimals(double value) {
  if (!std::isfinite(value)) return "Error";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) return "Error";
  return std::string(buf, res.ptr);
}

int BoolToInt(bool value) { return value ? 1 : 0; }

void GetSeverityName(int severity, int& level, std::string& name) {
  static const char* names[] = {"Info", "Notice", "Warning", "High", "Critical"};
  if (severity >= 1 && severity <= 5) {
    level = severity;
    name = names[severity - 1];
  } else {
    level = 1;
    name = "Info";
  }
}

std::string CreateGUIDString() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof(b)) != 1) return "";
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string h = Hex(b, sizeof(b), true);
  return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20) + "}";
}

// ---- delimited texts ----

int CountDelimitedFields(const std::string& text, const std::string& delimiter) {
  if (text.empty()) return 0;
  if (delimiter.empty()) return 1;
  int count = 1;
  for (size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter, pos + delimiter.size()))
    ++count;
  return count;
}

std::string ExtractDelimitedField(const std::string& text, const std::string& delimiter, int n) {
  if (delimiter.empty()) return text;
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t hit = text.find(delimiter, start);
    if (hit == std::string::npos) break;
    start = hit + delimiter.size();
  }
  size_t end = text.find(delimiter, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> CreateStringListFromDelimitedText(const std::string& text, char delimiter, bool sorted) {
  std::vector<std::string> list;
  if (!text.empty()) {
    size_t i = 0;
    while (true) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        // Quoted field: "" inside stands for one quote; text after the closing quote up to the
        // delimiter is kept.
        ++i;
        while (i < text.size()) {
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += text[i++];
        }
      }
      size_t end = text.find(delimiter, i);
      field.append(text, i, end == std::string::npos ? std::string::npos : end - i);
      list.push_back(field);
      if (end == std::string::npos) break;
      i = end + 1;
    }
  }
  if (sorted) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
    list.erase(std::unique(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
               list.end());
  }
  return list;
}

std::vector<std::string> DelimitedTextToStringList(const std::string& text, const std::string& delimiter,
                                                   bool /*sorted*/) {
  // An empty text gives an empty list, sorted or not; others are split unsorted at the first
  // character of the delimiter.
  if (text.empty() || delimiter.empty()) return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
  return CreateStringListFromDelimitedText(text, delimiter[0], false);
}

std::string RemoveDuplicateDelimiters(const std::string& text, char delimiter) {
  const std::string twice(2, delimiter), once(1, delimiter);
  std::string out = text;
  while (out.find(twice) != std::string::npos) out = ReplaceAll(out, twice, once);
  if (!out.empty() && out.front() == delimiter) out.erase(0, 1);
  if (!out.empty() && out.back() == delimiter) out.pop_back();
  return out;
}

std::string MergeDelimitedLists(const std::string& list1, const std::string& list2, int& fieldCount,
                                char delimiter) {
  std::string merged = RemoveDuplicateDelimiters(Trim(list1) + delimiter + Trim(list2), delimiter);
  fieldCount = CountDelimitedFields(merged, std::string(1, delimiter));
  return merged;
}

std::string FindMaskMatchingText(const std::vector<std::string>& masks, const std::string& text) {
  std::string found;
  for (const auto& mask : masks)
    if (MatchesMaskOrText(text, mask)) found = mask;
  return found;
}

std::string RemoveEnclosingChar(const std::string& text, char c) {
  if (text.size() > 1 && text.front() == c && text.back() == c) return text.substr(1, text.size() - 2);
  return text;
}

std::string StripEnclosingChar(const std::string& text, char c) { return RemoveEnclosingChar(text, c); }

void ReplacePlaceholder(std::string& text, const std::string& placeholder, const std::string& replacement,
                        const std::string& marker) {
  std::string search = StartsText(marker, placeholder) && EndsText(marker, placeholder) &&
                               placeholder.size() >= 2 * marker.size()
                           ? placeholder
                           : marker + placeholder + marker;
  text = ReplaceTextIgnoreCase(text, search, replacement);
}

bool IsEndpointConfigSettingName(const std::string& name) {
  for (const char* n : kEndpointSettingNames)
    if (SameText(name, n)) return true;
  return false;
}

// ---- HTML and URL ----

std::string HTMLEntityDecode(const std::string& text) {
  std::string out = ReplaceAll(text, "&quot;", "\"");
  out = ReplaceAll(out, "&gt;", ">");
  out = ReplaceAll(out, "&lt;", "<");
  return ReplaceAll(out, "&amp;", "&");
}

std::string HTMLToPlainText(const std::string& text) {
  std::string out = ReplaceTextIgnoreCase(text, "&nbsp;", " ");
  out = ReplaceTextIgnoreCase(out, "&#10;", " ");
  out = ReplaceTextIgnoreCase(out, "&lt;", "<");
  out = ReplaceTextIgnoreCase(out, "&gt;", ">");
  return HTMLEntityDecode(out);
}

std::string NVPTextToHTML(const std::string& text) {
  std::string out = ReplaceAll(text, "\\\",", "\"<br>");
  out = ReplaceAll(out, "\\\"=", "\"=");
  return ReplaceAll(out, "\\\"", "\"");
}

std::string HTMLEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string URLEncode(const std::string& text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += Hex(&c, 1, true);
    }
  }
  return out;
}

std::string URLDecode(const std::string& text) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerChar(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string GetURLRoot(const std::string& url) {
  if (url.empty()) return "";
  std::string protocol, host, port;
  SplitURL(url, protocol, host, port);
  if (!protocol.empty() || !host.empty()) return protocol + "://" + host + "/";
  // No protocol and host: the text before the first "/" that is not part of a "//".
  size_t i = 0;
  while (i < url.size()) {
    if (url.compare(i, 2, "//") == 0) {
      i += 2;
    } else if (url[i] == '/') {
      return url.substr(0, i);
    } else {
      ++i;
    }
  }
  return url;
}

std::string GetURLPort(const std::string& url) {
  std::string protocol, host, port;
  SplitURL(url, protocol, host, port);
  if (protocol.empty() && host.empty()) {
    // host[:port][/...] without a protocol
    size_t start = url.compare(0, 2, "//") == 0 ? 2 : 0;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  return port;
}

// ---- dates ----

namespace {
std::string FormatDateTime(TDateTime value, char between) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d%c%02d:%02d:%02d", y, mo, d, between, h, mi, s);
  return buf;
}
}  // namespace

std::string DateTimeToSQLString(TDateTime value) { return "'" + FormatDateTime(value, ' ') + "'"; }

std::string DateTimeToStampString(TDateTime value) { return FormatDateTime(value, ':'); }

// ---- hashes ----

std::string MD5OfString(const std::string& text) { return Digest(EVP_md5(), text, true); }

std::string GetSHA256Hash(const std::string& text) { return Digest(EVP_sha256(), text, false); }

}  // namespace lmr
