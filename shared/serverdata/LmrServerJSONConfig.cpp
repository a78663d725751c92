#include "LmrServerJSONConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "Debug.h"
#include "LmrJSONLimits.h"
#include "LmrLibFiles.h"
#include "LmrNumberParse.h"
#include "ProcessMetrics.h"
#include "SecretProtector.h"

namespace lmr {

namespace {

// JSON escaping of the text builders: backslash before " / \, short escapes for
// \b \t \n \f \r, \uXXXX (upper-case hex) for other control characters and every
// character above 127 (UTF-8 decoded; a stray byte stands for itself).
std::string JSONEscapeText(const std::string& s) {
  std::string out;
  char buf[16];
  auto unit = [&](unsigned v) {
    std::snprintf(buf, sizeof buf, "\\u%04X", v);
    out += buf;
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c < 0x20 || c == 0x7F) unit(c);
          else out += static_cast<char>(c);
      }
      i++;
      continue;
    }
    unsigned cp = 0;
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    bool valid = len > 0 && i + len <= s.size();
    if (valid) {
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; k++) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!valid) {
      unit(c);
      i++;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
  return out;
}

bool TextToBool(const std::string& v) {
  std::string s;
  for (char c : v) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "true") return true;
  if (s == "false") return false;
  const auto d = ParseNumber<double>(s);
  return d && *d != 0;
}

}  // namespace

std::string ReduceToAscii7(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  return out;
}

std::string ReadTextFileAsAscii(const std::string& path) {
  const std::string raw = ReadFileWholeOrThrow(path);
  auto starts = [&](const char* bom, size_t n) { return raw.size() >= n && raw.compare(0, n, bom, n) == 0; };
  std::string out;
  if (starts("\xEF\xBB\xBF", 3)) {
    // UTF-8: one "?" per character outside ASCII.
    for (size_t i = 3; i < raw.size(); i++) {
      unsigned char c = static_cast<unsigned char>(raw[i]);
      if (c < 0x80) out += static_cast<char>(c);
      else if ((c & 0xC0) != 0x80) out += '?';
    }
  } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
    bool le = raw[0] == '\xFF';
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      unsigned u = le ? (static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8))
                      : ((static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]));
      if (u >= 0xDC00 && u <= 0xDFFF) continue;  // second half of a pair: the first gave the "?"
      out += u < 0x80 ? static_cast<char>(u) : '?';
    }
  } else {
    out = ReduceToAscii7(raw);
  }
  return out;
}

TLmrServerJSONConfig::TLmrServerJSONConfig(platform::ISecretProtector& protector) : FProtector(protector) {
  InitialiseParameterValues();
}

void TLmrServerJSONConfig::InitialiseParameterValues() {
  FConfigDBName = TServerConfigDefaults::ConfigDBName;
  FLogDBName = TServerConfigDefaults::LogDBName;
  FDBUString = TServerConfigDefaults::DBUString;
  FDBPString = TServerConfigDefaults::DBPString;
  FDBReaderUString = TServerConfigDefaults::DBReaderUString;
  FDBReaderPString.clear();
  FDebugEnabled = false;
  FLmrDistributionFolder.clear();
  FLmrRootFolder.clear();
  FAgentDistFolderName.clear();
  FAgentDistShareName.clear();
  FLmrWebServiceURL.clear();
  FSSLCertFilePath.clear();
  FSSLKeyFilePath.clear();
  FSSLRootCertFilePath.clear();
  FSSLInterFilePath.clear();
  FInitialAdminPassword = TServerConfigDefaults::InitialAdminPassword;
  FInitialSuperPassword = TServerConfigDefaults::InitialSuperPassword;
}

void TLmrServerJSONConfig::LoadFromFile(const std::string& PServerConfigFileName, std::string& PErrorText) {
  PErrorText.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PServerConfigFileName, ec)) {
    PErrorText = "ServerConfig.json file missing: " + PServerConfigFileName;
    return;
  }
  FConfigFileName = PServerConfigFileName;
  std::string text;
  try {
    text = ReadTextFileAsAscii(PServerConfigFileName);
  } catch (const std::exception& e) {
    PErrorText = std::string("LoadFromFile Error: ") + e.what();
    return;
  }
  FromJSON(text, PErrorText);
}

void TLmrServerJSONConfig::FromJSON(const std::string& PJsonText, std::string& PErrorText) {
  using json = nlohmann::ordered_json;
  const std::string limit = JSONLimitError(PJsonText);
  if (!limit.empty()) {
    PErrorText = "FromJSON  Error: " + limit;
    return;
  }
  json doc;
  try {
    doc = json::parse(ReduceToAscii7(PJsonText));
  } catch (const json::parse_error&) {
    PErrorText = "JSON syntax error in: " + PJsonText;
    return;
  }
  try {
    if (!doc.is_object()) throw std::runtime_error("JSON value is not an object");
    auto password = [&](const std::string& value) {
      std::string plain;
      if (FProtector.Unprotect(value, plain)) return plain;
      return value;  // written by hand
    };
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const std::string& name = it.key();
      const json& v = it.value();
      std::string value = v.is_string() ? v.get<std::string>() : v.dump();
      if (name == "ConfigDBName") FConfigDBName = value;
      else if (name == "LogDBName") FLogDBName = value;
      else if (name == "DBUString") FDBUString = value;
      else if (name == "DBPString") FDBPString = password(value);
      else if (name == "DBReaderUString") FDBReaderUString = value;
      else if (name == "DBReaderPString") FDBReaderPString = password(value);
      else if (name == "DebugEnabled") FDebugEnabled = TextToBool(value);
      else if (name == "LmrDistributionFolder") FLmrDistributionFolder = value;
      else if (name == "LmrRootFolder") FLmrRootFolder = value;
      else if (name == "AgentDistFolderName") FAgentDistFolderName = value;
      else if (name == "AgentDistShareName") FAgentDistShareName = value;
      else if (name == "LmrWebServiceURL") FLmrWebServiceURL = value;
      else if (name == "SSLCertFilePath") FSSLCertFilePath = value;
      else if (name == "SSLKeyFilePath") FSSLKeyFilePath = value;
      else if (name == "SSLRootCertFilePath") FSSLRootCertFilePath = value;
      else if (name == "SSLInterFilePath") FSSLInterFilePath = value;
      else if (name == "InitialAdminPassword") FInitialAdminPassword = password(value);
      else if (name == "InitialSuperPassword") FInitialSuperPassword = password(value);
    }
  } catch (const std::exception& e) {
    if (!PErrorText.empty()) PErrorText += "\r\n";
    PErrorText += std::string("FromJSON  Error: ") + e.what() + "\r\n" + platform::CurrentCallStack();
  }
}

std::string TLmrServerJSONConfig::ToJSON() const {
  std::string out = "{";
  bool first = true;
  auto add = [&](const char* name, const std::string& rawValue) {
    if (!first) out += ",";
    first = false;
    out += "\"";
    out += name;
    out += "\":";
    out += rawValue;
  };
  auto str = [&](const char* name, const std::string& v) { add(name, "\"" + JSONEscapeText(v) + "\""); };
  auto pwd = [&](const char* name, const std::string& v) {
    std::string stored = v;
    if (!v.empty()) {
      std::string err;
      if (!FProtector.Protect(v, stored, err)) throw std::runtime_error("Cannot protect " + std::string(name) + ": " + err);
    }
    str(name, stored);
  };
  str("ConfigDBName", FConfigDBName);
  str("LogDBName", FLogDBName);
  str("DBUString", FDBUString);
  pwd("DBPString", FDBPString);
  if (FDBReaderUString != TServerConfigDefaults::DBReaderUString) str("DBReaderUString", FDBReaderUString);
  if (!FDBReaderPString.empty()) pwd("DBReaderPString", FDBReaderPString);
  add("DebugEnabled", FDebugEnabled ? "true" : "false");
  str("LmrDistributionFolder", FLmrDistributionFolder);
  str("LmrRootFolder", FLmrRootFolder);
  str("AgentDistFolderName", FAgentDistFolderName);
  str("AgentDistShareName", FAgentDistShareName);
  str("LmrWebServiceURL", FLmrWebServiceURL);
  str("SSLCertFilePath", FSSLCertFilePath);
  str("SSLKeyFilePath", FSSLKeyFilePath);
  str("SSLRootCertFilePath", FSSLRootCertFilePath);
  str("SSLInterFilePath", FSSLInterFilePath);
  pwd("InitialAdminPassword", FInitialAdminPassword);
  pwd("InitialSuperPassword", FInitialSuperPassword);
  out += "}";
  return out;
}

bool TLmrServerJSONConfig::SaveToFile(const std::string& PConfigFileName, std::string& PErrorText) {
  PErrorText.clear();
  const std::string& path = PConfigFileName.empty() ? FConfigFileName : PConfigFileName;
  if (path.empty()) return true;
  try {
    // Holds passwords: private unless an administrator chose otherwise.
    WriteFileWholeOrThrow(path, ToJSON(), ExistingFileMode(path, 0600));
    return true;
  } catch (const std::exception& e) {
    PErrorText = std::string("SaveToFile Error: ") + e.what();
    ReportException("TLmrServerJSONConfig.SaveToFile", e);
    return false;
  }
}

std::string TLmrServerJSONConfig::ToFormattedJSON() const {
  auto masked = [](const std::string& v) { return v.empty() ? std::string() : std::string("********"); };
  nlohmann::ordered_json j;
  j["ConfigDBName"] = FConfigDBName;
  j["LogDBName"] = FLogDBName;
  j["DBUString"] = FDBUString;
  j["DBPString"] = masked(FDBPString);
  if (FDBReaderUString != TServerConfigDefaults::DBReaderUString) j["DBReaderUString"] = FDBReaderUString;
  if (!FDBReaderPString.empty()) j["DBReaderPString"] = masked(FDBReaderPString);
  j["DebugEnabled"] = FDebugEnabled;
  j["LmrDistributionFolder"] = FLmrDistributionFolder;
  j["LmrRootFolder"] = FLmrRootFolder;
  j["AgentDistFolderName"] = FAgentDistFolderName;
  j["AgentDistShareName"] = FAgentDistShareName;
  j["LmrWebServiceURL"] = FLmrWebServiceURL;
  j["SSLCertFilePath"] = FSSLCertFilePath;
  j["SSLKeyFilePath"] = FSSLKeyFilePath;
  j["SSLRootCertFilePath"] = FSSLRootCertFilePath;
  j["SSLInterFilePath"] = FSSLInterFilePath;
  j["InitialAdminPassword"] = masked(FInitialAdminPassword);
  j["InitialSuperPassword"] = masked(FInitialSuperPassword);
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace lmr
