#include "ShareTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace lmr::platform {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Parameter names ignore case and blanks ("Path", "pa th").
std::string Key(const std::string& s) {
  std::string k;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

bool ReadConfig(const std::string& file, int depth, std::vector<TShareEntry>& shares, long& current,
                std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file;
    return false;
  }
  std::string line, pending;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\\') {  // continued on the next line
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    line = Trim(pending + line);
    pending.clear();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = -1;
      if (Key(name) == "global") continue;
      auto it = std::find_if(shares.begin(), shares.end(), [&](const TShareEntry& s) { return Key(s.Name) == Key(name); });
      if (it == shares.end()) {
        shares.push_back({name, ""});
        current = static_cast<long>(shares.size()) - 1;
      } else {
        current = it - shares.begin();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Key(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key == "include" && depth < 8 && value.find('%') == std::string::npos) {
      // Shares of an included file are read as if written here; a missing one is skipped as Samba does.
      std::string ignored;
      const long section = current;
      ReadConfig(value, depth + 1, shares, current, ignored);
      current = section;
      continue;
    }
    if (current >= 0 && (key == "path" || key == "directory")) shares[current].Path = value;
  }
  return true;
}

}  // namespace

TSambaShareTable::TSambaShareTable(std::string configFile) : FConfigFile(std::move(configFile)) {}

bool TSambaShareTable::List(std::vector<TShareEntry>& shares, std::string& error) const {
  shares.clear();
  long current = -1;
  if (!ReadConfig(FConfigFile, 0, shares, current, error)) return false;
  return true;
}

IShareTable& SystemShareTable() {
  static TSambaShareTable table;
  return table;
}

}  // namespace lmr::platform
