// The event reader's fast path for flat objects against the full parser: a document read as it is
// and with a nested member of an unknown name added (which only the full parser reads) must set
// every field alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "LmrEvent.h"
#include "LmrJSONLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.size() < 3 || text.size() + 32 > lmr::kMaxJSONTextBytes) return 0;  // both within the limit
  if (text.front() != '{' || text.back() != '}') return 0;
  const std::string inner = text.substr(1, text.size() - 2);
  if (inner.find_first_not_of(" \t\r\n") == std::string::npos) return 0;
  lmr::TLmrEvent flat, full;
  std::string flatError, fullError;
  flat.FromJSON(text, flatError);
  full.FromJSON("{" + inner + ",\"NotAField\":[0]}", fullError);
  // the added member is one level deeper: a document at the nesting limit is refused only so
  if (fullError.find("nested deeper") != std::string::npos) return 0;
  if (flatError.empty() != fullError.empty()) {
    std::fprintf(stderr, "ONE READ FAILED\n%s\n%s\n", flatError.c_str(), fullError.c_str());
    std::abort();
  }
  if (!flatError.empty()) return 0;
  const std::string a = flat.ToJSON(), b = full.ToJSON();
  if (a != b) {
    std::fprintf(stderr, "DIFFERENT\n%s\n%s\n", a.c_str(), b.c_str());
    std::abort();
  }
  return 0;
}
