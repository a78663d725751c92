// Staging files as the intake wrote them or as anything else left them in the folder: the parser
// never runs a byte as SQL, never crashes, and accounts for every row it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LmrStagingFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string header = lmr::StagingInsertHeader();
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // Half the inputs behind a correct header, so the row parser is reached.
  const std::string text = (size % 2 == 0) ? header + std::string(raw) : std::string(raw);
  lmr::TStagingParseResult result;
  lmr::ParseStagingFile(text, result);
  if (!result.HeaderError.empty() && (result.RowCount() != 0 || !result.CopyData.empty())) __builtin_trap();
  if (!result.RowEnds.empty() && result.RowEnds.back() != result.CopyData.size()) __builtin_trap();
  return 0;
}
