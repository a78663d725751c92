#include "DEXPlotsAndTrendsDashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ConfigServer.h"
#include "DashboardFigures.h"
#include "Debug.h"
#include "LmrLib.h"
#include "LmrTrendCalc.h"
#include "MainModule.h"
#include "WebServerModule.h"

namespace lmr {

using nlohmann::json;

int64_t PlotsAndTrendsRefreshSecs(const std::string& text) {
  int64_t v = 0;
  if (!ParseIntegerText(text, v)) return 60;
  if (v > 10000 || v < 1) return 60;
  return v;
}

int64_t PlotWindowDays(double editValue) { return RoundHalfEven(editValue); }

std::string PlotMetricColumn(const std::string& metric) {
  if (metric == "UserWaitTime") return "sument_uwt_avg";
  if (metric == "ConsequentialCost") return "sument_uwt_conseq_cost";
  return "sument_dxr";
}

void PlotsAndTrendsTitle(const std::string& metric, const std::string& entityType, const std::string& entityName,
                         float slope, const std::string& costText, std::string& line1, std::string& line2) {
  const std::string filter = "\"" + entityType + "\"/\"" + entityName + "\". ";
  struct TTexts {
    const char* Name;
    const char* Line1;
    const char* Format;
    const char* Level;
    const char* Rising;
    const char* Falling;
  };
  static const TTexts kTexts[] = {
      {"DXR", "Periodic Plot of DXR (Digital Experience Rating) filtered by: ", "%8.2f",
       "DXR trend remains constant over the plot period (slope = ", "DXR trend is increasing over the plot period (slope = ",
       "DXR trend is decreasing over the plot period (slope = "},
      {"UserWaitTime", "Periodic Plot of UWT (User Wait Time) filtered by: ", "%8.1f",
       "UWT trend remains constant over the plot period (slope = ", "UWT trend is increasing over the plot period (slope = ",
       "UWT trend is decreasing over the plot period (slope = "},
      {"ConsequentialCost", "Periodic Plot of CC (Consequential Cost) filtered by: ", "%8.1f",
       "CC trend remains constant over the plot period (slope = ", "CC trend is increasing over the plot period (slope = ",
       "CC trend is decreasing over the plot period (slope = "},
  };
  static const char* const kRisingEnd[] = {"), showing that the user experience is degrading.  ",
                                           "), showing that user wait times are increasing.  ",
                                           "), showing that costs are increasing.  "};
  static const char* const kFallingEnd[] = {"), showing that the user experience is improving.  ",
                                            "), showing that user wait times are decreasing.  ",
                                            "), showing that costs is decreasing.  "};
  size_t i = 0;
  while (i < 3 && metric != kTexts[i].Name) ++i;
  line1.clear();
  line2.clear();
  if (i == 3) return;
  const TTexts& t = kTexts[i];
  line1 = std::string(t.Line1) + filter;
  char num[64];
  std::snprintf(num, sizeof num, t.Format, static_cast<double>(slope));
  const double m = slope;
  const bool level = std::nearbyint(m * 100.0) == 0.0;  // rounds half to even
  if (level)
    line2 = std::string(t.Level) + num + ").  ";
  else if (m > 0)
    line2 = std::string(t.Rising) + num + kRisingEnd[i];
  else if (m < 0)
    line2 = std::string(t.Falling) + num + kFallingEnd[i];
  if (i == 2) line2 += "Overall total estimated Consequential Cost: " + costText;
}

namespace {

const char* const kPage = "tabDEXPlotsAndTrendsDashboard";
const char* const kMetrics[] = {"DXR", "UserWaitTime", "ConsequentialCost"};

std::vector<TSummaryGridColumn> PlotGridColumns() {
  std::vector<TSummaryGridColumn> c = {{"sument_id"},
                                       {"sument_summary_frequency"},
                                       {"sument_entity_type", true},
                                       {"sument_entity_name"},
                                       {"sument_time_period_start"},
                                       {"sument_time_period_end"},
                                       {"sument_dxr"},
                                       {"sument_uwt_conseq_cost"}};
  for (const char* m : {"uat", "uwt", "cwt", "art", "wnrt"}) {
    const std::string f = std::string("sument_") + m;
    c.push_back({f + "_total", true});
    c.push_back({f + "_count"});
    c.push_back({f + "_max"});
    c.push_back({f + "_avg"});
  }
  return c;
}

std::vector<std::string> ListOf(TLogRead& rd, const std::string& sql, const std::vector<std::string>& params) {
  pqxx::result r = params.empty() ? rd.Exec(sql) : params.size() == 1 ? rd.Exec(sql, params[0])
                                                                       : rd.Exec(sql, params[0], params[1]);
  std::vector<std::string> out;
  for (const auto& row : r) out.push_back(row[0].is_null() ? "" : row[0].c_str());
  return out;
}

// SELECT DISTINCT `column` FROM the summaries WHERE `where` ORDER BY `column`, NULL last: one index
// probe per value instead of reading every matching row.
std::string DistinctSummaryValuesSql(const std::string& column, const std::string& where) {
  return "WITH RECURSIVE v(x) AS (SELECT min(" + column + ") FROM summary_dex_metrics WHERE " + where +
         " UNION ALL SELECT (SELECT min(" + column + ") FROM summary_dex_metrics WHERE " + where + " AND " + column +
         " > v.x) FROM v WHERE v.x IS NOT NULL) SELECT x FROM (SELECT x FROM v WHERE x IS NOT NULL UNION ALL "
         "SELECT NULL WHERE EXISTS (SELECT 1 FROM summary_dex_metrics WHERE " + where + " AND " + column +
         " IS NULL)) d ORDER BY x";
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

void InitState(json& state) {
  if (state.is_object() && state.contains("metric")) return;
  state = json{{"metric", "DXR"},
               {"entityType", "All|*"},
               {"entityName", "All"},
               {"frequency", "day"},
               {"plotWindow", 90},
               {"refreshRate", "60"},
               {"refreshIntervalMs", 60000},
               {"autoRefreshCaption", "Start Auto-Refresh"},
               {"autoRefresh", false},
               {"entries", json::array()}};
}

// "2026-12-17T14:05:00"
std::string IsoText(TDateTime value) {
  std::string t = PgTimestampText(value).substr(0, 19);
  t[10] = 'T';
  return t;
}

json PublicModel(const json& state) {
  json m = state;
  m.erase("entries");
  return m;
}

json Redraw(TUniMainModule& module, json& state, bool validate) {
  try {
    if (validate) ValidateParametersPlotsAndTrends(module, state);
    ApplyChangesPlotsAndTrends(module, state);
  } catch (const std::exception& e) {
    ReportException("TMainForm.ApplyChangesPlotsAndTrends", e);
    throw TWebError(500, std::string("ApplyChangesPlotsAndTrends Error: ") + e.what());
  }
  return PublicModel(state);
}

}  // namespace

void ValidateParametersPlotsAndTrends(TUniMainModule& module, json& state) {
  TLogRead rd(module);
  state["metrics"] = json::array({kMetrics[0], kMetrics[1], kMetrics[2]});
  state["metric"] = "DXR";
  const auto types =
      ListOf(rd, DistinctSummaryValuesSql("sument_entity_type", "sument_summary_type = $1"), {"Periodic"});
  state["entityTypes"] = types;
  const std::string type = state.value("entityType", "");
  state["entityType"] = Contains(types, type) ? type : (types.empty() ? "" : types.back());
  const auto names = ListOf(
      rd, DistinctSummaryValuesSql("sument_entity_name", "sument_summary_type = $1 AND sument_entity_type = $2"),
      {"Periodic", state["entityType"].get<std::string>()});
  state["entityNames"] = names;
  const std::string name = state.value("entityName", "");
  state["entityName"] = Contains(names, name) ? name : (names.empty() ? "" : names.back());
  state["frequencies"] =
      ListOf(rd, DistinctSummaryValuesSql("sument_summary_frequency", "sument_summary_type = $1"), {"Periodic"});
  state["frequency"] = "day";
  rd.Tx().commit();
}

void ApplyChangesPlotsAndTrends(TUniMainModule& module, json& state) {
  state["refreshIntervalMs"] = PlotsAndTrendsRefreshSecs(state.value("refreshRate", "")) * 1000;
  const TDateTime utcNow = ConvEpochTimeMilliToUTCDateTime(module.Clock().NowUtcMs());
  const double window = state.value("plotWindow", 90.0);
  const TDateTime start = utcNow - static_cast<double>(PlotWindowDays(window));
  const std::string metric = state.value("metric", "DXR");
  const std::string type = state.value("entityType", "");
  const std::string name = state.value("entityName", "");

  TLogRead rd(module);
  pqxx::result rows = rd.Exec(
      "SELECT * FROM view_summary_dex_metrics where sument_summary_type = 'Periodic' and sument_summary_frequency = "
      "$1 and sument_entity_type = $2 and sument_entity_name = $3 and sument_time_period_end > $4 order by "
      "sument_time_period_end asc;",
      state.value("frequency", ""), type, name, PgTimestampText(start));
  double costSeconds = 0;
  if (metric == "ConsequentialCost") {
    pqxx::result r = rd.Exec(
        "SELECT sument_uwt_total FROM view_summary_dex_metrics where sument_summary_type = 'Rolling' and "
        "sument_entity_name = 'All' order by sument_uwt_total desc limit 1;");
    if (!r.empty() && !r[0][0].is_null()) costSeconds = r[0][0].as<double>();
  }
  rd.Tx().commit();

  const std::string column = PlotMetricColumn(metric);
  TLmrTrendCalc calc;
  json labels = json::array(), bars = json::array(), entries = json::array();
  int i = 0;
  for (const auto& row : rows) {
    const float value = row[column].is_null() ? 0.0f : static_cast<float>(row[column].as<double>());
    TDateTime ps = 0, pe = 0;
    ParsePgTimestamp(row["sument_time_period_start"].is_null() ? "" : row["sument_time_period_start"].c_str(), ps);
    ParsePgTimestamp(row["sument_time_period_end"].is_null() ? "" : row["sument_time_period_end"].c_str(), pe);
    const std::string label = FormatShortDateTime(pe);
    labels.push_back(label);
    bars.push_back(std::isfinite(value) ? value : 0.0f);
    calc.AddValues(label, value, static_cast<float>(i + 1));
    entries.push_back(json{{"index", i}, {"periodStartDate", ps}, {"periodEndDate", pe}, {"value", value}});
    ++i;
  }
  const bool isDXR = text::LowerCase(metric) == "dxr";
  calc.CalculateTrendParameters();
  json trend = json::array(), lo = json::array(), hi = json::array();
  for (int n = 1; n <= i; ++n) {
    trend.push_back(calc.CalcYFromXForTrend(static_cast<float>(n)));
    if (isDXR) {
      lo.push_back(5);
      hi.push_back(10);
    }
  }
  std::string line1, line2;
  const std::string cost =
      module.FConfigServer ? module.FConfigServer->GetFormattedConsequentialCostOnly(costSeconds) : "";
  PlotsAndTrendsTitle(metric, type, name, calc.FM, cost, line1, line2);
  state["entries"] = entries;
  state["chart"] = json{{"title", json::array({line1, line2})},
                        {"labels", labels},
                        {"bars", bars},
                        {"barLabel", "Metric"},
                        {"trend", trend},
                        {"slope", calc.FM},
                        {"intercept", calc.FC},
                        {"loThreshold", json{{"title", isDXR ? "DXR OK (DXR < 5)" : "N/A"}, {"points", lo},
                                             {"labelColor", "green"}}},
                        {"hiThreshold", json{{"title", isDXR ? "DXR Degrading (DXR > 10)" : "N/A"}, {"points", hi},
                                             {"labelColor", "red"}}}};
  state["grid"] = SummaryGridModel("gridDXRPlotsAndTrends", PlotGridColumns(), rows);
}

void RegisterDEXPlotsAndTrendsDashboardRoutes(TUniServerModule& server) {
  const std::string base = std::string("/api/page/") + kPage;
  server.AddGet(base, [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    if (state.is_object() && state.contains("chart")) return PublicModel(state);
    InitState(state);
    return Redraw(c.Module(), state, true);
  });
  server.AddPost(base + "/EntityTypeChanged", [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    InitState(state);
    state["entityType"] = c.Body.value("entityType", "");
    state["entityName"] = c.Body.value("entityName", state.value("entityName", ""));
    try {
      ValidateParametersPlotsAndTrends(c.Module(), state);
    } catch (const std::exception& e) {
      ReportException("TMainForm.ValidateParametersPlotsAndTrends", e);
      throw TWebError(500, std::string("ValidateParametersPlotsAndTrends Error: ") + e.what());
    }
    return PublicModel(state);
  });
  server.AddPost(base + "/ApplyChanges", [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    InitState(state);
    const std::string metric = c.Body.value("metric", "DXR");
    if (metric != kMetrics[0] && metric != kMetrics[1] && metric != kMetrics[2])
      throw TWebError(400, "Unknown metric: " + metric);
    double window = 90;
    const json& w = c.Body.contains("plotWindow") ? c.Body["plotWindow"] : json();
    if (w.is_number()) window = w.get<double>();
    else if (w.is_string()) window = std::atof(w.get<std::string>().c_str());
    if (!std::isfinite(window)) window = 90;
    window = std::min(730.0, std::max(7.0, window));  // the edit's limits
    state["metric"] = metric;
    state["entityType"] = c.Body.value("entityType", state.value("entityType", ""));
    state["entityName"] = c.Body.value("entityName", state.value("entityName", ""));
    state["frequency"] = c.Body.value("frequency", state.value("frequency", "day"));
    state["plotWindow"] = window;
    const json& r = c.Body.contains("refreshRate") ? c.Body["refreshRate"] : json();
    state["refreshRate"] = r.is_string() ? r.get<std::string>() : r.is_number() ? r.dump() : std::string("60");
    return Redraw(c.Module(), state, false);
  });
  server.AddPost(base + "/StartStopAutoRefresh", [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    InitState(state);
    const bool start = text::LowerCase(state.value("autoRefreshCaption", "")).find("start auto-refresh") != std::string::npos;
    state["autoRefresh"] = start;
    state["autoRefreshCaption"] = start ? "Stop Auto-refresh" : "Start Auto-refresh";
    return json{{"autoRefresh", start},
                {"autoRefreshCaption", state["autoRefreshCaption"]},
                {"refreshIntervalMs", state["refreshIntervalMs"]}};
  });
  server.AddPost(base + "/Timer", [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    InitState(state);
    if (!state.value("autoRefresh", false)) return PublicModel(state);
    if (c.Module().FSessionTimeoutFired) {
      WriteErrorOrDiagnosticEntry("UniTimerDXRPlotsAndTrends SessionTimeoutFired", etWarning, 1);
      return PublicModel(state);
    }
    return Redraw(c.Module(), state, false);
  });
  server.AddPost(base + "/BarClick", [](TWebContext& c) {
    json& state = c.Session->PageState(kPage);
    const json& idx = c.Body.contains("index") ? c.Body["index"] : json();
    if (!idx.is_number_integer() || !state.contains("entries") || idx.get<int64_t>() < 0 ||
        idx.get<int64_t>() >= static_cast<int64_t>(state["entries"].size()))
      throw TWebError(400, "No such bar");
    const json& e = state["entries"][idx.get<size_t>()];
    const std::string start = FormatDefaultDateTime(e["periodStartDate"].get<double>());
    const std::string end = FormatDefaultDateTime(e["periodEndDate"].get<double>());
    json& main = c.Session->PageState("MainForm");
    main["FEventRangeAnalyserPeriodStartDate"] = e["periodStartDate"];
    main["FEventRangeAnalyserPeriodEndDate"] = e["periodEndDate"];
    main["FEventRangeAnalyserTitle"] = "";
    return json{{"info", "PeriodStartDate: " + start + " PeriodEndDate: " + end},
                {"question", "Analyse DEX events for time period: " + start + " to " + end + "?"},
                {"periodStart", start},
                {"periodEnd", end},
                {"periodStartDate", IsoText(e["periodStartDate"].get<double>())},
                {"periodEndDate", IsoText(e["periodEndDate"].get<double>())}};
  });
}

}  // namespace lmr
