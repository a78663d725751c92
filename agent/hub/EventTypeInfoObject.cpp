#include "EventTypeInfoObject.h"

#include "LmrHTMLTableBuilder.h"

namespace lmr {

namespace {
const char* const kTypes[] = {"ConfigChange", "SessionStart", "ActiveTime"};
}

std::string TEventTypeInfoObject::ToHTMLSummaryTableRow() const {
  const std::string sep = "</td><td>";
  std::string row = "<tr><td>";
  AppendHTMLEscaped(row, FEventTypeName);
  auto pair = [&](TDateTime date, int64_t count) {
    row += sep;
    AppendHTMLEscaped(row, FormatUploadDate(date));
    row += sep + std::to_string(count);
  };
  pair(FLastDataUpload, FDataUploadCount);
  pair(FLastAlertUpload, FAlertUploadCount);
  pair(FLastDataUploadFailed, FDataUploadFailedCount);
  pair(FLastAlertUploadFailed, FAlertUploadFailedCount);
  return row + "</td></tr>";
}

TEventTypeInfoTable::TEventTypeInfoTable() {
  for (const char* t : kTypes) FTypes.emplace(t, TEventTypeInfoObject(t));
}

void TEventTypeInfoTable::CountDataUpload(const std::string& eventType, bool succeeded, TDateTime now) {
  std::lock_guard<std::mutex> lock(FLock);
  auto it = FTypes.find(eventType);
  if (it == FTypes.end()) return;
  if (succeeded) {
    it->second.FLastDataUpload = now;
    ++it->second.FDataUploadCount;
  } else {
    it->second.FLastDataUploadFailed = now;
    ++it->second.FDataUploadFailedCount;
  }
}

std::string TEventTypeInfoTable::ToHTMLRows() const {
  std::lock_guard<std::mutex> lock(FLock);
  std::string rows;
  for (const char* t : kTypes) {
    auto it = FTypes.find(t);
    if (it != FTypes.end()) rows += it->second.ToHTMLSummaryTableRow();
  }
  return rows;
}

}  // namespace lmr
