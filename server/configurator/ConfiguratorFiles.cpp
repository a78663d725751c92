#include "ConfiguratorFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "LmrLib.h"
#include "LmrLibFiles.h"

namespace lmr {

namespace fs = std::filesystem;

std::string ReadFileBytes(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw std::runtime_error("File not found: " + path);
  return ReadFileWholeOrThrow(path);
}

void CopyFileWhole(const std::string& source, const std::string& target, mode_t mode) {
  WriteFileWholeOrThrow(target, ReadFileBytes(source), mode);
}

bool ReplaceStringsInFile(const std::string& sourcePath, const std::string& targetPath,
                          const std::vector<std::string>* oldStrings, std::string& errorText,
                          const std::vector<std::string>* newStrings) {
  errorText.clear();
  try {
    if (oldStrings == nullptr || newStrings == nullptr) {
      errorText = "OldStrings array or NewString array is unassigned.";
      return false;
    }
    if (oldStrings->empty() || newStrings->empty()) {
      errorText = "OldStrings array or NewString array is empty.";
      return false;
    }
    if (oldStrings->size() != newStrings->size()) {
      errorText = "OldStrings array count does not match NewString count.";
      return false;
    }
    std::string content = ReadFileBytes(sourcePath);
    for (size_t i = 0; i < oldStrings->size(); ++i)
      content = text::ReplaceTextIgnoreCase(content, (*oldStrings)[i], (*newStrings)[i]);
    // The target takes the source's permissions.
    WriteFileWholeOrThrow(targetPath, content, ExistingFileMode(sourcePath, 0644) & 0777);
    return true;
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

void SplitURIProtocolAndPort(const std::string& uri, std::string& protocol, std::string& port) {
  protocol.clear();
  port.clear();
  size_t start = 0;
  size_t sep = uri.find("://");
  if (sep != std::string::npos) {
    protocol = uri.substr(0, sep);
    start = sep + 3;
  }
  size_t end = uri.find_first_of("/?#", start);
  std::string authority = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) port = authority.substr(colon + 1);
}

}  // namespace lmr
