#pragma once
// Small INI reader: [Section] headers, Key=Value lines, comment lines beginning with ';' or '#'.
// Section and key names compare ignoring case; values are trimmed and one pair of enclosing
// double quotes is removed. The first occurrence of a section or key wins.
#include <string>
#include <vector>

namespace lmr {

class TLmrIniFile {
public:
  TLmrIniFile() = default;
  // False with an error text when the file cannot be read; a missing file is an error too.
  bool LoadFromFile(const std::string& path, std::string& errorText);
  void LoadFromText(const std::string& text);

  bool SectionExists(const std::string& section) const;
  std::vector<std::string> SectionNames() const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The default when the key is missing or not a whole decimal number.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;

private:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(const std::string& section) const;
  std::vector<TSection> FSections;
};

}  // namespace lmr
