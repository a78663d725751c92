#pragma once
// Staging files as the intake service writes them, for the loader's tests and benchmark.
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "LmrStagingFile.h"

namespace lmr::stagingtest {

// A title with every character that needs care on the way into the database.
inline const std::string kNastyTitle = "it's C:\\tmp\\ \"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80 tab\there\r\n, (next";

// The staging row of event n, as the intake service writes it; tweak changes the event first.
inline std::string EventRow(int n, const std::string& title = "Title",
                            const std::function<void(TLmrEvent&)>& tweak = {}) {
  TLmrEvent e;
  e.FEventType = "UXEvent";
  e.FEpochTimestamp = 1700000000000LL + n;
  e.FEventTime = EncodeDateTime(2024, 3, 1, 10, 0, n % 60, 0);
  e.FLocalEventTime = EncodeDateTime(2024, 3, 1, 11, 0, n % 60, 0);
  e.FTimeZoneBias = 60;
  e.FComputerName = "pc-" + std::to_string(n);
  e.FComputerDomainName = "workgroup";
  e.FUsername = "user" + std::to_string(n % 7);
  e.FExeName = "app.exe";
  e.FExePID = 4242;
  e.FWindowTitle = title;
  e.FURL = "https://example.test/?q=1";
  e.FActiveTime = 1.5f;
  e.FAppResponseTime = 0.25f;
  e.FPortable = false;
  if (tweak) tweak(e);
  return e.EventFieldsOnlyToCSV(false);
}

// Header + " (" + first row + ")" CR LF, then ", (" + row + ")" CR LF per further row.
inline std::string FileText(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i)
    text += (i == 0 ? StagingInsertHeader() + " (" : std::string(", (")) + rows[i] + ")\r\n";
  return text;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lmr::stagingtest
