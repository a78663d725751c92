// Event JSON and NVP text from outside: no crash, no hang, errors only through the error text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LmrEvent.h"
#include "LmrNVPParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  lmr::TLmrEvent event;
  std::string error;
  event.FromJSON(text, error);
  (void)event.EventFieldsOnlyToCSV(false);
  (void)event.ToJSON();
  lmr::TLmrNVPParser parser(text, false, true);
  (void)parser.FormattedNVPText();
  lmr::TLmrNVPParser fromEvent(event.FHardwareConfigDiffs, false, false);
  return 0;
}
