#include "LmrIniFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "LmrLibFiles.h"
#include "LmrNumberParse.h"

namespace lmr {
namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

bool TLmrIniFile::LoadFromFile(const std::string& path, std::string& errorText) {
  FSections.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    errorText = path + " is a folder";
    return false;
  }
  std::string text;
  if (!ReadFileWhole(path, text, errorText)) return false;
  LoadFromText(text);
  return true;
}

void TLmrIniFile::LoadFromText(const std::string& text) {
  FSections.clear();
  std::string body = text;
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
  std::istringstream lines(body);
  std::string raw;
  TSection* current = nullptr;
  while (std::getline(lines, raw)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = nullptr;
      for (auto& s : FSections)
        if (SameText(s.Name, name)) current = &s;
      if (!current) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    bool known = false;
    for (const auto& e : current->Entries)
      if (SameText(e.Key, key)) known = true;
    if (!known) current->Entries.push_back({key, value});
  }
}

const TLmrIniFile::TSection* TLmrIniFile::FindSection(const std::string& section) const {
  for (const auto& s : FSections)
    if (SameText(s.Name, section)) return &s;
  return nullptr;
}

bool TLmrIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

std::vector<std::string> TLmrIniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

std::string TLmrIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
  const TSection* s = FindSection(section);
  if (!s) return def;
  for (const auto& e : s->Entries)
    if (SameText(e.Key, key)) return e.Value;
  return def;
}

int TLmrIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string v = ReadString(section, key, "");
  if (v.empty()) return def;
  return ParseNumberOr<int32_t>(v, def);
}

}  // namespace lmr
