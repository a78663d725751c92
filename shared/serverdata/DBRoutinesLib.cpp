#include "DBRoutinesLib.h"

#include <filesystem>
#include <fstream>
#include <pqxx/nontransaction>
#include <pqxx/transaction>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Debug.h"
#include "LmrLibFiles.h"
#include "LmrTextEncoding.h"
#include "LmrServerJSONConfig.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace {

const char* const kCheckInstalled = ". Check that PostgreSQL is installed and with the correct password.";

// What differs between the configuration and the log database.
struct TDBKind {
  const char* Label;        // "Config" or "Log"
  const char* MarkerTable;  // table whose presence means the tables exist
  const char* CreateScript;
  const char* DefinitionsScript;
  const char* DefaultName;  // the name written in the Create script
  bool (*ConnectFn)(const TLmrServerJSONConfig&, TLmrDBConnection&);
  const std::string& (*NameOf)(const TLmrServerJSONConfig&);
};

const std::string& ConfigName(const TLmrServerJSONConfig& s) { return s.FConfigDBName; }
const std::string& LogName(const TLmrServerJSONConfig& s) { return s.FLogDBName; }

const TDBKind kConfigKind{"Config", "config_server", kConfigDBCreateScript, kConfigDBDefinitionsScript,
                          TServerConfigDefaults::ConfigDBName, ConnectToLmrConfigDatabase, ConfigName};
const TDBKind kLogKind{"Log", "log_dex_events", kLogDBCreateScript, kLogDBDefinitionsScript,
                       TServerConfigDefaults::LogDBName, ConnectToLmrLogDatabase, LogName};

TLmrDBConnectionParams ParamsFor(const TLmrServerJSONConfig& s, const std::string& db) {
  return {db, s.FDBUString, s.FDBPString};
}

// The script text as UTF-8: a byte-order mark selects UTF-8 or UTF-16; otherwise taken as it is.
std::string ReadScriptText(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("File not found");
  std::string bytes, error;
  if (!ReadFileWhole(path, bytes, error)) throw std::runtime_error("Cannot open the file");
  return DecodeTextWithBOM(bytes);
}

void ExecuteScriptText(TLmrDBConnection& conn, const std::string& text) {
  if (!conn.Connected()) conn.Connect();
  pqxx::nontransaction tx(conn.Conn());
  tx.exec(text);
  tx.commit();
}

// Runs a script file; when renameFrom is given, that quoted identifier is replaced by the
// quoted target name first.
bool ExecuteScript(TLmrDBConnection& conn, const std::string& path, const std::string& renameFrom,
                   const std::string& renameTo) {
  try {
    std::string text = ReadScriptText(path);
    if (!renameFrom.empty()) {
      if (!conn.Connected()) conn.Connect();
      std::string from = "\"" + renameFrom + "\"";
      std::string to = conn.Conn().quote_name(renameTo);
      size_t pos = text.find(from);
      if (pos == std::string::npos) throw std::runtime_error("The script does not create " + from);
      text.replace(pos, from.size(), to);
    }
    ExecuteScriptText(conn, text);
    return true;
  } catch (const std::exception& e) {
    ReportException("ExecuteSQLScriptFile: " + path, e);
    return false;
  }
}

std::string ScriptPath(const std::string& folder, const char* file) {
  return (std::filesystem::path(folder) / file).string();
}

bool CreateDatabase(const TDBKind& kind, const TLmrServerJSONConfig& settings, TLmrDBConnection& conn,
                    const std::string& folder) {
  std::string routine = std::string("Create") + kind.Label + "Database";
  try {
    if (!conn.Connected()) {
      SetDefaultDatabaseConnectionParams(settings, conn);
      conn.Connect();
    }
    return ExecuteScript(conn, ScriptPath(folder, kind.CreateScript), kind.DefaultName, kind.NameOf(settings));
  } catch (const std::exception& e) {
    ReportException(routine, e);
    return false;
  }
}

bool CreateTables(const TDBKind& kind, const TLmrServerJSONConfig& settings, TLmrDBConnection& conn,
                  const std::string& folder) {
  std::string routine = std::string("Create") + kind.Label + "DatabaseTables";
  try {
    conn.Disconnect();
    if (!kind.ConnectFn(settings, conn))
      throw std::runtime_error(std::string("Cannot connect to Lmr ") + kind.Label + " Database");
    return ExecuteScript(conn, ScriptPath(folder, kind.DefinitionsScript), "", "");
  } catch (const std::exception& e) {
    ReportException(routine, e);
    return false;
  }
}

// The kept event statistics as the shipped Definitions script makes them (its part from
// kKeptEventStatsMarker on). The part is run where the database lacks them or holds those of another
// version; the digest of the part that made them is the comment of their table, so a database that is
// current is left alone (no lock taken, nothing counted again). Without the script a database that
// has them keeps them as they are.
bool AddKeptEventStats(TLmrDBConnection& conn, const std::string& folder) {
  const std::string path = ScriptPath(folder, kLogDBDefinitionsScript);
  std::string part;
  try {
    const std::string text = ReadScriptText(path);
    const size_t pos = text.find(kKeptEventStatsMarker);
    if (pos == std::string::npos) throw std::runtime_error("The script has no kept event statistics");
    part = text.substr(pos);
  } catch (const std::exception& e) {
    bool checkFailed = false;
    if (CheckTableExists(kKeptEventStatsTable, conn, checkFailed)) return true;
    ReportException("ExecuteSQLScriptFile: " + path, e);
    return false;
  }
  try {
    if (!conn.Connected()) conn.Connect();
    std::string mark;
    {
      pqxx::nontransaction tx(conn.Conn());
      const pqxx::row r = tx.exec_params1(
          "SELECT 'Lmr kept event statistics ' || md5($1), obj_description(to_regclass($2), 'pg_class')", part,
          kKeptEventStatsTable);
      mark = r[0].c_str();
      if (!r[1].is_null() && mark == r[1].c_str()) return true;
    }
    ExecuteScriptText(conn, part + "\nCOMMENT ON TABLE " + kKeptEventStatsTable + " IS '" + mark + "';\n");
    return true;
  } catch (const std::exception& e) {
    ReportException("ExecuteSQLScriptFile: " + path, e);
    return false;
  }
}

// Columns that hold endpoint texts: text in the shipped definitions, varchar in a log database made
// by an older version. The views over the events depend on them.
struct TWidenedColumns {
  const char* Table;
  std::vector<const char*> Columns;
};
const TWidenedColumns kWidenedColumns[] = {
    {"log_dex_events",
     {"lfue_event_type", "lfue_computer_domain_name", "lfue_computer_name", "lfue_ip_address", "lfue_manufacturer",
      "lfue_win_version", "lfue_lmrhub_ver_no", "lfue_user_domain_name", "lfue_username", "lfue_logon_id",
      "lfue_dca_name", "lfue_user_groups", "lfue_language_code", "lfue_country_code", "lfue_win_session_name",
      "lfue_win_station_name", "lfue_lmr_user_session_id", "lfue_exe_name", "lfue_exe_path", "lfue_exe_version",
      "lfue_url_root", "lfue_window_class", "lfue_window_rect", "lfue_ru_longest_disk_queue_name",
      "lfue_ru_largest_net_input_util_name", "lfue_ru_longest_net_output_queue_name"}},
    {"log_computer_config_changes", {"conflog_computer_domain_name", "conflog_computer_name"}},
};
// Dropped before the columns change and made again from the Definitions script, dependants first.
const char* const kEventViews[] = {"view_filtered_dex_events", "view_dex_events"};

// The "CREATE VIEW <name> AS ...;" statement of the script.
std::string ViewStatement(const std::string& script, const std::string& name) {
  const std::string head = "CREATE VIEW " + name + " AS";
  const size_t start = script.find(head);
  const size_t end = start == std::string::npos ? start : script.find(';', start);
  if (end == std::string::npos) throw std::runtime_error("The script does not create " + name);
  return script.substr(start, end - start + 1);
}

// In one transaction: the views over the events dropped, every endpoint text column still varchar
// made text, the views made again. Anything in the way (another object depending on a column, a
// lock held past the wait) leaves the database as it was.
bool WidenEndpointTextColumns(TLmrDBConnection& conn, const std::string& folder) {
  const std::string path = ScriptPath(folder, kLogDBDefinitionsScript);
  try {
    pqxx::work tx(conn.Conn());
    std::vector<std::string> alters;
    int changed = 0;
    for (const TWidenedColumns& t : kWidenedColumns) {
      std::string alter;
      for (const char* column : t.Columns) {
        pqxx::result r = tx.exec_params(
            "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = $1 "
            "AND column_name = $2 AND data_type = 'character varying'",
            t.Table, column);
        if (r.empty()) continue;
        alter += (alter.empty() ? "ALTER TABLE " + tx.quote_name(t.Table) : std::string(",")) + " ALTER COLUMN " +
                 tx.quote_name(column) + " TYPE text";
        ++changed;
      }
      if (!alter.empty()) alters.push_back(alter);
    }
    if (alters.empty()) return true;
    const std::string script = ReadScriptText(path);
    tx.exec("SET LOCAL lock_timeout = '30s'");
    for (const char* view : kEventViews) tx.exec("DROP VIEW IF EXISTS " + tx.quote_name(view));
    for (const std::string& alter : alters) tx.exec(alter);
    for (auto it = std::rbegin(kEventViews); it != std::rend(kEventViews); ++it) tx.exec(ViewStatement(script, *it));
    tx.commit();
    WriteErrorOrDiagnosticEntry("UpgradeLmrLogDatabase: " + std::to_string(changed) +
                                    " columns of endpoint texts now take texts of any length",
                                etInformation, 1);
    return true;
  } catch (const std::exception& e) {
    ReportException("UpgradeLmrLogDatabase: endpoint text columns", e);
    return false;
  }
}

bool OpenOrCreate(const TDBKind& kind, const TLmrServerJSONConfig& settings, const std::string& folder,
                  TLmrDBConnection& conn, std::string& err, bool create, int retryLimit, platform::IClock& clock) {
  err.clear();
  const std::string& dbName = kind.NameOf(settings);
  const std::string label = kind.Label;
  {
    TLmrDBConnection temp;
    if (!ConnectToLmrDefaultDatabase(settings, temp)) {
      err = std::string("OpenLmrDatabase: Cannot open PG Default database") + kCheckInstalled;
      return false;
    }
    bool checkFailed = false;
    bool exists = CheckDatabaseExists(dbName, temp, checkFailed);
    if (!exists && (checkFailed || !create)) {
      err = "OpenLmrDatabase: Cannot open Lmr " + label + " database" + kCheckInstalled;
      return false;
    }
    if (!exists && !CreateDatabase(kind, settings, temp, folder)) {
      err = "OpenLmrDatabase: Cannot create " + label + " database " + dbName + kCheckInstalled;
      return false;
    }
  }
  bool checkFailed = false;
  bool tableExists = CheckTableExists(kind.MarkerTable, conn, checkFailed);
  if (!tableExists && (checkFailed || !create)) {
    err = "OpenLmrDatabase: Cannot open Lmr " + label + " database tables" + kCheckInstalled;
    return false;
  }
  if (!tableExists && !CreateTables(kind, settings, conn, folder)) {
    err = "OpenLmrDatabase: Cannot create " + label + " database tables " + dbName + kCheckInstalled;
    return false;
  }
  if (tableExists && create && &kind == &kLogKind && !AddKeptEventStats(conn, folder)) {
    err = "OpenLmrDatabase: Cannot add the kept event statistics to " + dbName + kCheckInstalled;
    return false;
  }
  conn.Disconnect();
  for (int n = 0;; n++) {
    if (kind.ConnectFn(settings, conn)) return true;
    if (n > retryLimit) {
      err = "Failed to open database: " + dbName + " after " + std::to_string(n) + " retries. ";
      return false;
    }
    for (int step = 0; step < 50; step++) clock.SleepMs(100);
  }
}

bool OpenPair(const TDBKind& kind, const char* routine, TLmrDBConnection& rw, TLmrDBConnection& ro,
              const TLmrServerJSONConfig& settings, std::string& err, bool create, const std::string& folder,
              platform::IClock& clock) {
  err.clear();
  try {
    if (settings.FDBUString.empty()) {
      err = std::string(routine) + ": Error: the database user name (DBUString) is blank.";
      return false;
    }
    if (settings.FDBPString.empty()) {
      err = std::string(routine) + ": Error: the database password (DBPString) is blank.";
      return false;
    }
    rw.Disconnect();
    ro.Disconnect();
    kind.ConnectFn(settings, rw);
    if (!OpenOrCreate(kind, settings, folder, rw, err, create, kOpenDatabaseRetryLimit, clock)) return false;
    kind.ConnectFn(settings, ro);
    return OpenOrCreate(kind, settings, folder, ro, err, create, kOpenDatabaseRetryLimit, clock);
  } catch (const std::exception& e) {
    err = std::string(routine) + ": Error:" + e.what() + "\r\n" + platform::CurrentCallStack();
    return false;
  }
}

bool ConnectWith(const char* routine, int eventType, const char* separator, TLmrDBConnection& conn) {
  try {
    conn.Connect();
    return conn.Connected();
  } catch (const std::exception& e) {
    ReportException(routine, e, eventType, separator);
    return false;
  }
}

}  // namespace

void CheckPGDBAvailable(const TLmrServerJSONConfig& settings, std::string& PErrorText) {
  PErrorText.clear();
  try {
    TLmrDBConnection temp;
    SetDefaultDatabaseConnectionParams(settings, temp);
    try {
      temp.Connect();
    } catch (const pqxx::broken_connection&) {
      PErrorText = std::string("CheckPGDBAvailable: Cannot open PG Default database") + kCheckInstalled;
      return;
    } catch (const pqxx::sql_error&) {
      PErrorText = std::string("CheckPGDBAvailable: Cannot open PG Default database") + kCheckInstalled;
      return;
    }
  } catch (const std::exception& e) {
    PErrorText = std::string("CheckPGDBAvailable Error: ") + e.what() + "\r\n" + platform::CurrentCallStack();
  }
}

bool OpenLmrConfigDatabase(TLmrDBConnection& rw, TLmrDBConnection& ro, const TLmrServerJSONConfig& settings,
                           std::string& PErrorText, bool createIfMissing, const std::string& scriptFolder,
                           platform::IClock& clock) {
  return OpenPair(kConfigKind, "OpenLmrConfigDatabase", rw, ro, settings, PErrorText, createIfMissing, scriptFolder,
                  clock);
}

bool UpgradeLmrLogDatabase(TLmrDBConnection& conn, const std::string& scriptFolder, std::string& PErrorText) {
  PErrorText.clear();
  if (!AddKeptEventStats(conn, scriptFolder)) {
    PErrorText = "OpenLmrDatabase: Cannot add the kept event statistics to the log database";
    return false;
  }
  // Texts longer than the old widths still go to the loader's reloadable rejects meanwhile.
  WidenEndpointTextColumns(conn, scriptFolder);
  return true;
}

bool OpenLmrLogDatabase(TLmrDBConnection& rw, TLmrDBConnection& ro, const TLmrServerJSONConfig& settings,
                        std::string& PErrorText, bool createIfMissing, const std::string& scriptFolder,
                        platform::IClock& clock) {
  return OpenPair(kLogKind, "OpenLmrLogDatabase", rw, ro, settings, PErrorText, createIfMissing, scriptFolder,
                  clock);
}

bool OpenOrCreateConfigDatabase(const TLmrServerJSONConfig& settings, const std::string& scriptFolder,
                                TLmrDBConnection& conn, std::string& PErrorText, bool createIfMissing,
                                int retryLimit, platform::IClock& clock) {
  return OpenOrCreate(kConfigKind, settings, scriptFolder, conn, PErrorText, createIfMissing, retryLimit, clock);
}

bool OpenOrCreateLogDatabase(const TLmrServerJSONConfig& settings, const std::string& scriptFolder,
                             TLmrDBConnection& conn, std::string& PErrorText, bool createIfMissing, int retryLimit,
                             platform::IClock& clock) {
  return OpenOrCreate(kLogKind, settings, scriptFolder, conn, PErrorText, createIfMissing, retryLimit, clock);
}

void SetDefaultDatabaseConnectionParams(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  conn.SetParams(ParamsFor(s, ""));
}
void SetConfigDatabaseConnectionParams(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  conn.SetParams(ParamsFor(s, s.FConfigDBName));
}
void SetLogDatabaseConnectionParams(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  conn.SetParams(ParamsFor(s, s.FLogDBName));
}

bool ConnectToLmrDefaultDatabase(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  SetDefaultDatabaseConnectionParams(s, conn);
  return ConnectWith("ConnectToLmrDefaultDatabase", etError, " Error: ", conn);
}
bool ConnectToLmrConfigDatabase(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  SetConfigDatabaseConnectionParams(s, conn);
  return ConnectWith("ConnectToLmrConfigDatabase", etWarning, " Warning: ", conn);
}
bool ConnectToLmrLogDatabase(const TLmrServerJSONConfig& s, TLmrDBConnection& conn) {
  SetLogDatabaseConnectionParams(s, conn);
  return ConnectWith("ConnectToLmrLogDatabase", etError, " Error: ", conn);
}

bool CheckDatabaseExists(const std::string& name, TLmrDBConnection& conn, bool& checkFailed) {
  checkFailed = false;
  bool found = false;
  try {
    if (!conn.Connected()) conn.Connect();
    pqxx::nontransaction tx(conn.Conn());
    found = !tx.exec_params("SELECT 1 FROM pg_database WHERE datname = $1", name).empty();
  } catch (const std::exception& e) {
    checkFailed = true;
    ReportException("CheckDatabaseExists", e);
  }
  conn.Disconnect();
  return found;
}

bool CheckTableExists(const std::string& name, TLmrDBConnection& conn, bool& checkFailed) {
  checkFailed = false;
  try {
    if (!conn.Connected()) conn.Connect();
    pqxx::nontransaction tx(conn.Conn());
    return !tx.exec_params(
                  "SELECT 1 FROM information_schema.tables WHERE table_schema = 'public' AND lower(table_name) = "
                  "lower($1)",
                  name)
                .empty();
  } catch (const std::exception& e) {
    checkFailed = true;
    ReportException("CheckTableExists", e);
    return false;
  }
}

bool CreateConfigDatabase(const TLmrServerJSONConfig& s, TLmrDBConnection& conn, const std::string& folder) {
  return CreateDatabase(kConfigKind, s, conn, folder);
}
bool CreateLogDatabase(const TLmrServerJSONConfig& s, TLmrDBConnection& conn, const std::string& folder) {
  return CreateDatabase(kLogKind, s, conn, folder);
}
bool CreateConfigDatabaseTables(const TLmrServerJSONConfig& s, TLmrDBConnection& conn, const std::string& folder) {
  return CreateTables(kConfigKind, s, conn, folder);
}
bool CreateLogDatabaseTables(const TLmrServerJSONConfig& s, TLmrDBConnection& conn, const std::string& folder) {
  return CreateTables(kLogKind, s, conn, folder);
}

bool ExecuteSQLScriptFile(TLmrDBConnection& conn, const std::string& path) {
  return ExecuteScript(conn, path, "", "");
}

}  // namespace lmr
