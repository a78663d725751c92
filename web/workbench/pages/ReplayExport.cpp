#include "ReplayExport.h"

namespace lmr {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) text.replace(p, from.size(), to);
}

// The CSV builder doubles every backslash of a text value; a statement for a server with standard
// strings needs them single again. Values hold no other backslashes, so pairs collapse exactly.
std::string UndoubleBackslashes(const std::string& values) {
  std::string out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    out += values[i];
    if (values[i] == '\\' && i + 1 < values.size() && values[i + 1] == '\\') ++i;
  }
  return out;
}

}  // namespace

std::string UserSessionEventsToCSV(const std::vector<TLogFilteredUXEvent>& events) {
  std::string out, header, values;
  LogFilteredUXEventToCSV(TLogFilteredUXEvent{}, values, true, header);
  ReplaceAll(header, "'", "\"");
  out += header + "\r\n";
  for (const auto& e : events) {
    LogFilteredUXEventToCSV(e, values, true, header);
    ReplaceAll(values, "\\\\\\\\", "\\\\");
    out += values + "\r\n";
  }
  return out;
}

std::string UserSessionEventsToSQL(const std::vector<TLogFilteredUXEvent>& events) {
  std::string out, header, values;
  for (const auto& e : events) {
    LogFilteredUXEventToCSV(e, values, false, header);
    ReplaceAll(header, "'", "");
    out += "INSERT INTO public.log_dex_events (" + header + ") VALUES (" + UndoubleBackslashes(values) + ");\r\n";
  }
  return out;
}

std::string UserSessionExportFileName(const std::string& userSessionID, const std::string& extension) {
  std::string id = userSessionID;
  for (char& c : id)
    if (static_cast<unsigned char>(c) < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos) c = '_';
  if (id == "." || id == "..") id = "_";
  return "Exported_Lmr_User_Session_" + id + extension;
}

}  // namespace lmr
