#pragma once
// The replay's exports of a user session's events: CSV text and SQL INSERT statements.
#include <string>
#include <vector>

#include "LogFilteredUXEvent.h"

namespace lmr {

// Header line once, then one value line per event; lines end with CR LF. Double-quoted values,
// runs of four backslashes in a value line become two.
std::string UserSessionEventsToCSV(const std::vector<TLogFilteredUXEvent>& events);

// One "INSERT INTO public.log_dex_events (...) VALUES (...);" line per event (CR LF). Text values
// are standard SQL literals, so the statements store exactly the text that was read.
std::string UserSessionEventsToSQL(const std::vector<TLogFilteredUXEvent>& events);

// "Exported_Lmr_User_Session_" + identifier + extension; characters not valid in a file name
// (separators included) become "_".
std::string UserSessionExportFileName(const std::string& userSessionID, const std::string& extension);

}  // namespace lmr
