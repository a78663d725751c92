#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lmr::platform::tests {

// A temporary folder tree standing in for /proc, /run, /sys or /var; removed at the end.
class TFixtureDir {
public:
  TFixtureDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lmrplat-XXXXXX").string();
    FPath = mkdtemp(tmpl.data());
  }
  ~TFixtureDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string Write(const std::string& rel, const std::string& text) const {
    const auto p = std::filesystem::path(FPath) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  void Symlink(const std::string& rel, const std::string& target) const {
    const auto p = std::filesystem::path(FPath) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(std::filesystem::path(FPath) / rel); }

private:
  std::string FPath;
};

}  // namespace lmr::platform::tests
