#pragma once
// File helpers of the server configurator: whole-file copies, and the
// search-and-replace that turns a template file into a configuration file.
#include <string>
#include <sys/types.h>
#include <vector>

#include "LmrLibFiles.h"

namespace lmr {

// Whole bytes of a file; throws std::runtime_error when it is missing or cannot be read.
std::string ReadFileBytes(const std::string& path);
// Copies source over target whole (see WriteFileWholeOrThrow).
void CopyFileWhole(const std::string& source, const std::string& target, mode_t mode);

// Reads the source, replaces every occurrence of each old text (ignoring case) by its new
// text, pair by pair in order, and writes the result whole to the target (UTF-8 as read,
// no byte-order mark added). A null list counts as missing. False with the error text on failure.
bool ReplaceStringsInFile(const std::string& sourcePath, const std::string& targetPath,
                          const std::vector<std::string>* oldStrings, std::string& errorText,
                          const std::vector<std::string>* newStrings);

// Scheme ("https") and port text ("3000", empty when the address has none) of an address.
void SplitURIProtocolAndPort(const std::string& uri, std::string& protocol, std::string& port);

}  // namespace lmr
