#include "RollingDEXSummaryDashboards.h"

#include <exception>
#include <functional>

#include "ConfigServer.h"
#include "DashboardFigures.h"
#include "Debug.h"
#include "MainModule.h"
#include "WebServerModule.h"

namespace lmr {

using nlohmann::json;

int64_t RollingRefreshSecs(const std::string& text) {
  int64_t v = 0;
  if (!ParseIntegerText(text, v)) return 60;
  if (v > 10000 || v < 1) return 30;
  return v;
}

int64_t RollingWindowMins(const std::string& text) {
  int64_t v = 0;
  if (!ParseIntegerText(text, v) || v <= 0) return 10;
  return v;
}

std::string ComputerNameOfSession(const std::string& sessionId) {
  const size_t hash = sessionId.find('#');
  return hash == std::string::npos ? "" : sessionId.substr(0, hash);
}

namespace {

const char* const kSessions = "tabRollingUserSessionVsDXR";
const char* const kInventory = "tabActiveDesktopAndWebAppInventories";
const char* const kComputers = "tabRollingComputerVsDXR";
const char* const kInventoryTypes[] = {"ExeName", "ExeName+ExeVersion", "URLRoot"};

std::vector<TSummaryGridColumn> SessionGridColumns() {
  std::vector<TSummaryGridColumn> c = {{"sument_entity_name"}, {"sument_time_period_start"},
                                       {"sument_time_period_end"}, {"sument_dxr"}, {"sument_uwt_conseq_cost"}};
  for (const char* m : {"uat", "uwt", "cwt", "art", "wnrt"})
    for (const char* k : {"count", "max", "avg"}) c.push_back({std::string("sument_") + m + "_" + k});
  return c;
}

std::string TextOf(const json& body, const char* name, const std::string& def) {
  if (!body.contains(name)) return def;
  const json& v = body[name];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return def;
}

void InitSessionState(TUniMainModule& module, json& state) {
  if (state.is_object() && state.contains("windowLength")) return;
  const int32_t window =
      module.FConfigServer ? module.FConfigServer->GetPropertyAsInteger("UserSessionDXRRollingWindowLength", 30) : 30;
  state = json{{"windowLength", std::to_string(window)}, {"refreshRate", "30"}};
}

// Applies the refresh rate and redraws (the "Apply Changes" button).
json RollingUserSessionDXRApplyChanges(TUniMainModule& module, json& state) {
  state["refreshIntervalMs"] = RollingRefreshSecs(state.value("refreshRate", "")) * 1000;
  UpdateRollingUserSessionDXRDisplay(module, state);
  return state;
}

template <typename F>
json Guarded(const char* routine, F f) {
  try {
    return f();
  } catch (const TWebError&) {
    throw;
  } catch (const std::exception& e) {
    ReportException(std::string("TMainForm.") + routine, e);
    throw TWebError(500, std::string(routine) + " Error: " + e.what());
  }
}

json SortedGrid(TWebContext& c, const char* page, const char* gridName, const std::function<json()>& build) {
  json& state = c.Session->PageState(page);
  const std::string field = c.Body.value("field", "");
  // Only the grid's own columns can order it.
  if (!state.contains("grid") || !GridHasColumn(state["grid"], field)) throw TWebError(400, "Unknown column: " + field);
  c.Module().SortColumn(gridName, field, c.Body.value("ascending", true));
  state["grid"] = build();
  return state;
}

}  // namespace

void UpdateRollingUserSessionDXRDisplay(TUniMainModule& module, json& state) {
  const int64_t mins = RollingWindowMins(state.value("windowLength", ""));
  const TDateTime utcNow = ConvEpochTimeMilliToUTCDateTime(module.Clock().NowUtcMs());
  const TDateTime start = utcNow - static_cast<double>(mins) * 60.0 / 86400.0;
  TLogRead rd(module);
  pqxx::result rows = rd.Exec(
      "SELECT * FROM view_summary_dex_metrics where sument_summary_type = 'Rolling' and sument_entity_type = $1 and "
      "sument_time_period_end > $2 order by sument_dxr desc;",
      std::string("UserSession|*"), PgTimestampText(start));
  rd.Tx().commit();
  std::vector<float> dxr;
  for (const auto& r : rows) dxr.push_back(r["sument_dxr"].is_null() ? 0.0f : static_cast<float>(r["sument_dxr"].as<double>()));
  const TDXRBandCounts counts = CountDXRBands(dxr);
  state["edREDCount"] = std::to_string(counts.Poor);
  state["edAMBERCount"] = std::to_string(counts.Degraded);
  state["edGREENCount"] = std::to_string(counts.Good);
  state["pie"] = json{{"labels", json::array({"Poor", "Degraded", "Good"})},
                      {"data", json::array({counts.Poor, counts.Degraded, counts.Good})},
                      {"colors", json::array({"#FF0000", "#FFFF00", "#006400"})}};
  state["grid"] = SummaryGridModel("gridEntityRollingStatus", SessionGridColumns(), rows);
}

json ActiveInventoryGrid(TUniMainModule& module, const std::string& entityType) {
  TLogRead rd(module);
  pqxx::result rows = rd.Exec(
      "SELECT * FROM view_summary_dex_metrics where sument_summary_type = 'Rolling' and sument_entity_type = $1 "
      "order by sument_uat_total_in_hours desc;",
      entityType + "|*");
  rd.Tx().commit();
  json grid = SummaryGridModel("gridActiveDesktopAppInventoryTable", RollingInventoryColumns(), rows);
  SortGridRows(grid, module.IndexFieldNames("FDQueryActiveDesktopAndWebAppInventory"));
  return grid;
}

json RollingComputerGrid(TUniMainModule& module) {
  TLogRead rd(module);
  pqxx::result rows = rd.Exec(
      "SELECT * FROM view_summary_dex_metrics where sument_summary_type = 'Rolling' and sument_entity_type = $1 "
      "order by sument_dxr desc;",
      std::string("ComputerName|*"));
  rd.Tx().commit();
  json grid = SummaryGridModel("gridRollingComputerDXRDashboard", RollingInventoryColumns(), rows);
  SortGridRows(grid, module.IndexFieldNames("FDQueryRollingComputerDXR"));
  return grid;
}

void RegisterRollingDEXSummaryDashboardsRoutes(TUniServerModule& server) {
  // --- user sessions against DXR
  const std::string s = std::string("/api/page/") + kSessions;
  server.AddGet(s, [](TWebContext& c) {
    return Guarded("RollingUserSessionDXRApplyChanges", [&] {
      json& state = c.Session->PageState(kSessions);
      if (state.is_object() && state.contains("grid")) return state;
      InitSessionState(c.Module(), state);
      return RollingUserSessionDXRApplyChanges(c.Module(), state);
    });
  });
  server.AddPost(s + "/ApplyChanges", [](TWebContext& c) {
    return Guarded("RollingUserSessionDXRApplyChanges", [&] {
      json& state = c.Session->PageState(kSessions);
      InitSessionState(c.Module(), state);
      state["windowLength"] = TextOf(c.Body, "windowLength", state["windowLength"]);
      state["refreshRate"] = TextOf(c.Body, "refreshRate", state["refreshRate"]);
      return RollingUserSessionDXRApplyChanges(c.Module(), state);
    });
  });
  server.AddPost(s + "/Timer", [](TWebContext& c) {
    return Guarded("UniTimerRollingUserSessionDXRTimer", [&] {
      json& state = c.Session->PageState(kSessions);
      InitSessionState(c.Module(), state);
      if (c.Module().FSessionTimeoutFired) {
        // The last counts stay on screen.
        WriteErrorOrDiagnosticEntry("UniTimerRollingUserSessionDXR SessionTimeoutFired", etWarning, 1);
        return state;
      }
      UpdateRollingUserSessionDXRDisplay(c.Module(), state);
      return state;
    });
  });
  server.AddPost(s + "/AnalyseUserSession", [](TWebContext& c) {
    json& main = c.Session->PageState("MainForm");
    main["FSelectedUserSessionID"] = c.Body.value("sessionId", "");
    return json{{"open", "StandaloneUserSessionAnalysis"}, {"args", json{{"sessionId", main["FSelectedUserSessionID"]}}}};
  });
  server.AddPost(s + "/AnalyseDesktopComputer", [](TWebContext& c) {
    json& main = c.Session->PageState("MainForm");
    const std::string id = c.Body.value("sessionId", "");
    main["FSelectedUserSessionID"] = id;
    main["FSelectedComputerName"] = ComputerNameOfSession(id);
    return json{{"open", "StandaloneComputerAnalysis"},
                {"args", json{{"computerName", main["FSelectedComputerName"]}}}};
  });

  // --- active desktop and web app inventories
  const std::string inv = std::string("/api/page/") + kInventory;
  auto inventoryModel = [](TWebContext& c, json& state) {
    state["entityTypes"] = json::array({kInventoryTypes[0], kInventoryTypes[1], kInventoryTypes[2]});
    state["grid"] = ActiveInventoryGrid(c.Module(), state.value("entityType", "ExeName"));
    return state;
  };
  server.AddGet(inv, [inventoryModel](TWebContext& c) {
    return Guarded("ActiveDesktopAndWebAppInventoryRefresh", [&] {
      json& state = c.Session->PageState(kInventory);
      if (state.is_object() && state.contains("grid")) return state;
      state = json{{"entityType", "ExeName"}};
      return inventoryModel(c, state);
    });
  });
  server.AddPost(inv + "/Refresh", [inventoryModel](TWebContext& c) {
    return Guarded("ActiveDesktopAndWebAppInventoryRefresh", [&] {
      json& state = c.Session->PageState(kInventory);
      const std::string type = c.Body.value("entityType", "ExeName");
      bool known = false;
      for (const char* t : kInventoryTypes) known = known || type == t;
      if (!known) throw TWebError(400, "Unknown entity type: " + type);
      state["entityType"] = type;
      return inventoryModel(c, state);
    });
  });
  server.AddPost(inv + "/Sort", [](TWebContext& c) {
    return Guarded("SortColumn", [&] {
      return SortedGrid(c, kInventory, "gridActiveDesktopAppInventoryTable",
                        [&] {
                          return ActiveInventoryGrid(c.Module(),
                                                     c.Session->PageState(kInventory).value("entityType", "ExeName"));
                        });
    });
  });
  server.AddDownload(inv + "/ExportActiveInventoryToExcel", [](TWebContext& c, TWebDownload& dl) {
    json& state = c.Session->PageState(kInventory);
    const std::string type = state.value("entityType", "ExeName");
    const std::string title = "Lmr Active Inventory for " + type;
    std::string error;
    json grid;
    try {
      grid = ActiveInventoryGrid(c.Module(), type);
    } catch (const std::exception& e) {
      ReportException("TMainForm.ExportActiveInventoryToExcel", e);
      throw TWebError(500, std::string("ExportActiveInventoryToExcel Error: ") + e.what());
    }
    if (!ExportGridToXlsx(grid, title, dl.TempFile, error)) {
      ReportFailure("TMainForm.ExportActiveInventoryToExcel", error);
      throw TWebError(500, "ExportActiveInventoryToExcel Error: " + error);
    }
    dl.FileName = title + ".xlsx";
    dl.ContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  });

  // --- computers against DXR
  const std::string comp = std::string("/api/page/") + kComputers;
  auto computerModel = [](TWebContext& c) {
    return Guarded("RollingComputerDXRRefresh", [&] {
      json& state = c.Session->PageState(kComputers);
      state["grid"] = RollingComputerGrid(c.Module());
      return state;
    });
  };
  server.AddGet(comp, [computerModel](TWebContext& c) {
    json& state = c.Session->PageState(kComputers);
    if (state.is_object() && state.contains("grid")) return state;
    return computerModel(c);
  });
  server.AddPost(comp + "/Refresh", computerModel);
  server.AddPost(comp + "/Sort", [](TWebContext& c) {
    return Guarded("SortColumn", [&] {
      return SortedGrid(c, kComputers, "gridRollingComputerDXRDashboard",
                        [&] { return RollingComputerGrid(c.Module()); });
    });
  });
  server.AddPost(comp + "/AnalyseComputer", [](TWebContext& c) {
    json& main = c.Session->PageState("MainForm");
    main["FSelectedComputerName"] = c.Body.value("computerName", "");
    return json{{"open", "StandaloneComputerAnalysis"},
                {"args", json{{"computerName", main["FSelectedComputerName"]}}}};
  });
}

}  // namespace lmr
