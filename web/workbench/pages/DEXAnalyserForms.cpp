#include "DEXAnalyserForms.h"

#include <cstdio>
#include <pqxx/pqxx>

#include "DEXEventAnalysis.h"
#include "Debug.h"
#include "LmrLogDatabaseHandler.h"
#include "MainModule.h"
#include "WebServerModule.h"

namespace lmr {

using nlohmann::json;

namespace {

std::string SqlTimestamp(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

void RunAnalysis(TUniMainModule& module, const std::string& sql, const std::vector<std::string>& params,
                 TLmrDEXEventAnalysis& analysis) {
  pqxx::work tx(module.LmrLogDBConnRO.Conn());
  pqxx::result r = params.size() == 2 ? tx.exec_params(sql, params[0], params[1]) : tx.exec_params(sql, params[0]);
  tx.commit();
  TLogFilteredUXEventReader reader(r);
  for (const auto& row : r) {
    TLogFilteredUXEvent e;
    reader.Read(row, e);
    analysis.AddEvent(e);
  }
}

TDateTime PickerValue(const json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string()) throw TWebError(400, std::string("Missing ") + name);
  std::string text = body[name].get<std::string>();
  int d, mo, y, h = 0, mi = 0, sec = 0, used = 0;
  TDateTime v = 0;
  if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &sec, &used) == 6 &&
      used == static_cast<int>(text.size())) {
    // The pickers' own form dd/MM/yyyy HH:mm:ss.
    if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && sec < 60)
      v = EncodeDateTime(y, mo, d, h, mi, sec);
  } else {
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    v = ConvISO8601ToUTCDateTime(text);
  }
  if (v == 0) throw TWebError(400, "Invalid date: " + text);
  return v;
}

std::string TextOf(const json& body, const char* name) {
  return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : std::string();
}

}  // namespace

std::string PickerText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

json AnalyseEventRange(TUniMainModule& module, const std::string& title, TDateTime start, TDateTime end) {
  TLmrDEXEventAnalysis a;
  RunAnalysis(module,
              "SELECT * FROM view_dex_events where lfue_event_type = 'ActiveTime' and lfue_event_time > $1 and "
              "lfue_event_time <= $2",
              {SqlTimestamp(start), SqlTimestamp(end)}, a);
  return json{{"caption", "Lmr : " + title},
              {"keyStats", a.KeyStats(TAnalyserKind::EventRange, DurationText(start, end))},
              {"tables", a.Tables()},
              {"periodStart", PickerText(start)},
              {"periodEnd", PickerText(end)}};
}

json AnalyseComputer(TUniMainModule& module, const std::string& title, const std::string& match) {
  TLmrDEXEventAnalysis a;
  RunAnalysis(module,
              "SELECT * FROM view_dex_events where lfue_event_type = 'ActiveTime' and lfue_computer_name LIKE $1",
              {"%" + match + "%"}, a);
  return json{{"caption", "Lmr : " + title},
              {"keyStats", a.KeyStats(TAnalyserKind::Computer, match)},
              {"tables", a.Tables()},
              {"computerNameMatch", match}};
}

void RegisterEventRangeAnalyserRoutes(TUniServerModule& server) {
  server.AddPost("/api/form/EventRangeAnalyser/Analyse", [](TWebContext& c) -> json {
    const TDateTime start = PickerValue(c.Body, "periodStart"), end = PickerValue(c.Body, "periodEnd");
    if (start > end) return json{{"message", "Error: Start Date later than End Date"}};
    try {
      return AnalyseEventRange(c.Module(), TextOf(c.Body, "title"), start, end);
    } catch (const std::exception& e) {
      ReportException("TLmrDEXEventRangeAnalyserForm.Initialise", e);
      return json{{"message", std::string("TLmrDEXEventRangeAnalyserForm.Initialise: ") + e.what()}};
    }
  });
}

void RegisterComputerAnalyserRoutes(TUniServerModule& server) {
  server.AddPost("/api/form/ComputerAnalyser/Analyse", [](TWebContext& c) -> json {
    try {
      return AnalyseComputer(c.Module(), TextOf(c.Body, "title"), TextOf(c.Body, "computerName"));
    } catch (const std::exception& e) {
      ReportException("TLmrDEXComputerAnalyserForm.Initialise", e);
      return json{{"message", std::string("TLmrDEXComputerAnalyserForm.Initialise: ") + e.what()}};
    }
  });
  // "Standalone Computer Analysis": opens only for a match that some event's computer name contains.
  server.AddPost("/api/form/ComputerAnalyser/CheckComputerName", [](TWebContext& c) -> json {
    const std::string text = TextOf(c.Body, "text");
    bool exists = false;
    try {
      exists = c.Module().FLmrLogDatabaseHandler && c.Module().FLmrLogDatabaseHandler->CheckIfComputerNameExists(text);
    } catch (const std::exception& e) {
      ReportException("TMainForm.StandaloneComputerAnalysis", e);
    }
    if (!exists) return json{{"exists", false}, {"message", "Cannot find Computer Name: " + text}};
    return json{{"exists", true}, {"title", "Computer: " + text}};
  });
}

}  // namespace lmr
