#include "ServerNameCheck.h"

#include <cctype>
#include <fstream>

#include "IPAddress.h"

namespace lmr {

namespace {

bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    std::string label = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

bool IsValidServerName(const std::string& server) { return platform::IsIPAddressText(server) || IsHostName(server); }

std::string ServerNameOfURL(const std::string& url) {
  std::string rest = url;
  const size_t sep = rest.find("://");
  if (sep != std::string::npos) rest = rest.substr(sep + 3);
  rest = rest.substr(0, rest.find('/'));
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  const size_t colon = rest.rfind(':');
  return colon == std::string::npos ? rest : rest.substr(0, colon);
}

std::string CheckPEMFile(const std::string& path, const std::string& kind) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string begin = "-----BEGIN ";
    if (line.compare(0, begin.size(), begin) != 0 || line.size() < begin.size() + 5 ||
        line.compare(line.size() - 5, 5, "-----") != 0)
      break;
    const std::string label = line.substr(begin.size(), line.size() - begin.size() - 5);
    const bool match = kind == "CERTIFICATE"
                           ? label == "CERTIFICATE"
                           : label.size() >= kind.size() && label.compare(label.size() - kind.size(), kind.size(), kind) == 0;
    if (match) return "";
    break;
  }
  return path + " is not a PEM " + (kind == "CERTIFICATE" ? std::string("certificate") : std::string("private key")) +
         " file";
}

}  // namespace lmr
