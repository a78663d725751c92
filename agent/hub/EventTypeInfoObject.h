#pragma once
// Upload statistics per event type, shown on the status page.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

class TEventTypeInfoObject {
public:
  explicit TEventTypeInfoObject(std::string eventTypeName) : FEventTypeName(std::move(eventTypeName)) {}
  std::string ToHTMLSummaryTableRow() const;

  std::string FEventTypeName;
  TDateTime FLastDataUpload = 0;
  int64_t FDataUploadCount = 0;
  TDateTime FLastAlertUpload = 0;
  int64_t FAlertUploadCount = 0;
  TDateTime FLastDataUploadFailed = 0;
  int64_t FDataUploadFailedCount = 0;
  TDateTime FLastAlertUploadFailed = 0;
  int64_t FAlertUploadFailedCount = 0;
};

// The statistics table: "ConfigChange", "SessionStart" and "ActiveTime" from the start.
class TEventTypeInfoTable {
public:
  TEventTypeInfoTable();
  // Counts one delivery of a data file of this event type; other event types are not kept.
  void CountDataUpload(const std::string& eventType, bool succeeded, TDateTime now);
  // The rows in the page's order: ConfigChange, SessionStart, ActiveTime.
  std::string ToHTMLRows() const;

private:
  mutable std::mutex FLock;
  std::map<std::string, TEventTypeInfoObject> FTypes;
};

}  // namespace lmr
