#pragma once
// Text files as UTF-8, whatever byte-order mark they carry.
#include <cstdint>
#include <string>

namespace lmr {

void AppendUtf8(std::string& out, uint32_t codePoint);
// UTF-16 bytes from the offset on as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian);
// A UTF-8 mark is dropped, UTF-16 LE/BE text converted; text without a mark is returned as it is.
std::string DecodeTextWithBOM(const std::string& bytes);

}  // namespace lmr
