#include "MainModule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <pqxx/pqxx>
#include <sstream>

#include "ConfigServer.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrLibFiles.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "SecretProtector.h"

namespace lmr {

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

TUniMainModule::TUniMainModule(TMainModuleEnv env) : FEnv(std::move(env)) {
  if (!FEnv.Clock || !FEnv.Protector) throw std::invalid_argument("TUniMainModule: no clock or secret protector");
  if (!FEnv.CheckAvailable) FEnv.CheckAvailable = CheckPGDBAvailable;
  FAppExePath = FEnv.AppExePath;
  FLmrServerJSONConfigFilePath = FAppExePath + kServerConfigFileName;
}

TUniMainModule::~TUniMainModule() {
  DisconnectAll();
  FConfigServer.reset();
  FLmrConfigDatabaseHandler.reset();
  FLmrLogDatabaseHandler.reset();
}

bool TUniMainModule::LoadServerJSONConfigFile(std::string& errorText) {
  FLmrServerJSONConfig = std::make_unique<TLmrServerJSONConfig>(*FEnv.Protector);
  FLmrServerJSONConfig->LoadFromFile(FLmrServerJSONConfigFilePath, errorText);
  if (errorText.empty()) return true;
  ReportFailure("TUniMainModule.LoadServerJSONConfigFile: ", errorText);
  FStartupMessage = "TUniMainModule.LoadServerJSONConfigFile Error: " + errorText;
  return false;
}

void TUniMainModule::MakeReadOnly(TLmrDBConnection& conn) {
  pqxx::nontransaction tx(conn.Conn());
  tx.exec("SET default_transaction_read_only = on");
}

bool TUniMainModule::Create(const std::atomic<bool>& cancel) {
  if (!WaitForDatabase(cancel)) return false;
  OpenConnections();
  return !cancel;
}

bool TUniMainModule::WaitForDatabase(const std::atomic<bool>& cancel) {
  try {
    FSessionTimeoutFired = false;
    std::string err;
    FSettingsLoaded = LoadServerJSONConfigFile(err);

    // Wait for the database server; each answer-less round is logged.
    std::string pgError;
    FEnv.CheckAvailable(*FLmrServerJSONConfig, pgError);
    while (!pgError.empty()) {
      FLastDatabaseMessage = pgError;
      for (int64_t waited = 0; waited < FEnv.WaitStepMs; waited += 250) {
        if (cancel) return false;
        FEnv.Clock->SleepMs(std::min<int64_t>(250, FEnv.WaitStepMs - waited));
      }
      if (cancel) return false;
      WriteErrorOrDiagnosticEntry("UniGUIMainModuleCreate: Waiting for Lmr Database to be installed... Message: " +
                                      pgError, etInformation, 1);
      pgError.clear();
      FEnv.CheckAvailable(*FLmrServerJSONConfig, pgError);
    }
    FLastDatabaseMessage.clear();
  } catch (const std::exception& e) {
    ReportException("TUniMainModule.UniGUIMainModuleCreate ", e);
  }
  return !cancel;
}

void TUniMainModule::OpenConnections() {
  try {
    std::string err;
    // Fresh settings object from the file text (a missing file stays reported once, defaults apply).
    if (FSettingsLoaded) {
      std::string text, readError;
      ReadFileWhole(FLmrServerJSONConfigFilePath, text, readError);  // a missing file reads as empty
      auto fresh = std::make_unique<TLmrServerJSONConfig>(*FEnv.Protector);
      std::string parseError;
      fresh->FromJSON(text, parseError);
      if (!parseError.empty())
        ReportFailure("TUniMainModule.UniGUIMainModuleCreate", parseError, etError, " Error:");
      else
        FLmrServerJSONConfig = std::move(fresh);
    }

    if (!FLmrServerJSONConfig) FLmrServerJSONConfig = std::make_unique<TLmrServerJSONConfig>(*FEnv.Protector);
    const TLmrServerJSONConfig& settings = *FLmrServerJSONConfig;
    if (!OpenLmrConfigDatabase(LmrConfigDBConnRW, LmrConfigDBConnRO, settings, err, false, FAppExePath, *FEnv.Clock))
      ReportFailure("TUniMainModule.UniGUIMainModuleCreate", err, etError, " Error:");
    err.clear();
    if (!OpenLmrLogDatabase(LmrLogDBConnRW, LmrLogDBConnRO, settings, err, false, FAppExePath, *FEnv.Clock))
      ReportFailure("TUniMainModule.UniGUIMainModuleCreate", err, etError, " Error:");
    if (LmrConfigDBConnRO.Connected()) MakeReadOnly(LmrConfigDBConnRO);
    if (LmrLogDBConnRO.Connected()) MakeReadOnly(LmrLogDBConnRO);

    if (LmrConfigDBConnRO.Connected() && LmrConfigDBConnRW.Connected()) {
      FLmrConfigDatabaseHandler =
          std::make_unique<TLmrConfigDatabaseHandler>(LmrConfigDBConnRO.Conn(), LmrConfigDBConnRW.Conn());
      FLmrConfigDatabaseHandler->InitialAdminPassword = settings.FInitialAdminPassword;
      FLmrConfigDatabaseHandler->InitialSuperPassword = settings.FInitialSuperPassword;
      if (!FConfigServer) FConfigServer = std::make_unique<TConfigServer>(LmrConfigDBConnRW.Conn());
    }
    FLmrLogDatabaseHandler = std::make_unique<TLmrLogDatabaseHandler>(LmrLogDBConnRO, LmrLogDBConnRW);
  } catch (const std::exception& e) {
    ReportException("TUniMainModule.UniGUIMainModuleCreate ", e);
  }
}

void TUniMainModule::CloseConnections() {
  FConfigServer.reset();
  FLmrConfigDatabaseHandler.reset();
  FLmrLogDatabaseHandler.reset();
  DisconnectAll();
}

void TUniMainModule::DisconnectAll() {
  for (TLmrDBConnection* c : {&LmrConfigDBConnRO, &LmrConfigDBConnRW, &LmrLogDBConnRO, &LmrLogDBConnRW}) {
    try {
      if (c->Connected()) c->Disconnect();
    } catch (const std::exception& e) {
      ReportException("TUniMainModule.UniGUIMainModuleDestroy", e);
    }
  }
}

void TUniMainModule::SortColumn(const std::string& gridName, const std::string& fieldName, bool ascending) {
  try {
    static const std::map<std::string, std::string> kGrids = {
        {"gridcombinedhwswconfigshistoryvsdxr", "FDQueryHWSWConfigHistoryvsDXR"},
        {"gridhwconfigshistoryvsdxr", "FDQueryHWConfigHistoryvsDXR"},
        {"gridswconfigshistoryvsdxr", "FDQuerySWConfigHistoryvsDXR"},
        {"gridassignhwswconfigfriendlynames", "FDQueryAssignHWSWConfigFriendlyNames"},
        {"gridlmralerts", "FDQueryLmrAlerts"},
        {"gridactivedesktopappinventorytable", "FDQueryActiveDesktopAndWebAppInventory"},
        {"gridrollingcomputerdxrdashboard", "FDQueryRollingComputerDXR"},
    };
    auto it = kGrids.find(Lower(gridName));
    if (it == kGrids.end()) return;
    FIndexFieldNames[it->second] = fieldName + (ascending ? ":AN" : ":DN");
  } catch (const std::exception& e) {
    ReportException("TUniMainModule.SortColumn ", e);
  }
}

std::string TUniMainModule::IndexFieldNames(const std::string& datasetName) const {
  auto it = FIndexFieldNames.find(datasetName);
  return it == FIndexFieldNames.end() ? "" : it->second;
}

void TUniMainModule::ApplyNewFiendlyNameDefinitions() {
  try {
    if (FLmrLogDatabaseHandler) FLmrLogDatabaseHandler->UpdateSummaryEntityMetricsConfigFriendlyNames();
  } catch (const std::exception& e) {
    ReportException("TUniMainModule.ApplyNewFiendlyNameDefinitions", e);
  }
}

std::string FormatSummaryFigure(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  return s;
}

bool IsFormattedSummaryField(const std::string& fieldName) {
  static const char* const kFields[] = {
      "sument_dxr", "sument_uat_total_in_hours", "sument_uwt_conseq_cost",
      "sument_uat_total", "sument_uat_max", "sument_uat_avg",
      "sument_uwt_total", "sument_uwt_max", "sument_uwt_avg",
      "sument_cwt_total", "sument_cwt_max", "sument_cwt_avg",
      "sument_art_total", "sument_art_max", "sument_art_avg",
      "sument_wnrt_total", "sument_wnrt_max", "sument_wnrt_avg"};
  for (const char* f : kFields)
    if (fieldName == f) return true;
  return false;
}

}  // namespace lmr
