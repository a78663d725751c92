#pragma once
// Reaching PostgreSQL: checking the server, opening (and when asked creating) the
// configuration and log databases from the scripts shipped beside the programs.
#include <string>

#include "Clock.h"
#include "LmrDBConnection.h"

namespace lmr {

class TLmrServerJSONConfig;

constexpr const char* kConfigDBCreateScript = "Lmr_Database_Postgre_Config_DB_Create.sql";
constexpr const char* kConfigDBDefinitionsScript = "Lmr_Database_Postgre_Config_DB_Definitions.sql";
constexpr const char* kLogDBCreateScript = "Lmr_Database_Postgre_Log_DB_Create.sql";
constexpr const char* kLogDBDefinitionsScript = "Lmr_Database_Postgre_Log_DB_Definitions.sql";
constexpr int kOpenDatabaseRetryLimit = 20;
// The log database's kept event statistics: their table, and the line of the Definitions script
// from which they are made.
constexpr const char* kKeptEventStatsTable = "log_dex_event_day_keys";
constexpr const char* kKeptEventStatsMarker = "-- Kept event statistics.";

// Error text empty when the server's default database answers.
void CheckPGDBAvailable(const TLmrServerJSONConfig& settings, std::string& PErrorText);

// Open one database on a read-write and a read-only connection (both writable). The clock
// provides the waits of the retry loop.
bool OpenLmrConfigDatabase(TLmrDBConnection& rw, TLmrDBConnection& ro, const TLmrServerJSONConfig& settings,
                           std::string& PErrorText, bool createIfMissing, const std::string& scriptFolder,
                           platform::IClock& clock);
bool OpenLmrLogDatabase(TLmrDBConnection& rw, TLmrDBConnection& ro, const TLmrServerJSONConfig& settings,
                        std::string& PErrorText, bool createIfMissing, const std::string& scriptFolder,
                        platform::IClock& clock);
// Brings an open log database made by an older version up to the shipped definitions: adds the
// kept event statistics or brings their triggers and the indexes made with them to the shipped ones
// (false and the error text when that fails) and widens the columns of
// endpoint texts to text (a failure there is logged and leaves them as they were). The database
// service runs it on every open.
bool UpgradeLmrLogDatabase(TLmrDBConnection& conn, const std::string& scriptFolder, std::string& PErrorText);

bool OpenOrCreateConfigDatabase(const TLmrServerJSONConfig& settings, const std::string& scriptFolder,
                                TLmrDBConnection& conn, std::string& PErrorText, bool createIfMissing,
                                int retryLimit, platform::IClock& clock);
bool OpenOrCreateLogDatabase(const TLmrServerJSONConfig& settings, const std::string& scriptFolder,
                             TLmrDBConnection& conn, std::string& PErrorText, bool createIfMissing, int retryLimit,
                             platform::IClock& clock);

void SetDefaultDatabaseConnectionParams(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);
void SetConfigDatabaseConnectionParams(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);
void SetLogDatabaseConnectionParams(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);
bool ConnectToLmrDefaultDatabase(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);
bool ConnectToLmrConfigDatabase(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);
bool ConnectToLmrLogDatabase(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn);

// Exact name comparison. checkFailed is set when the check could not be made (which is
// not the same as "missing"). CheckDatabaseExists closes the connection afterwards.
bool CheckDatabaseExists(const std::string& name, TLmrDBConnection& conn, bool& checkFailed);
// Table of schema public, name compared ignoring case; the connection stays open.
bool CheckTableExists(const std::string& name, TLmrDBConnection& conn, bool& checkFailed);

// Run the Create script over a default-database connection; the database gets the
// configured name.
bool CreateConfigDatabase(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn,
                          const std::string& scriptFolder);
bool CreateLogDatabase(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn, const std::string& scriptFolder);
bool CreateConfigDatabaseTables(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn,
                                const std::string& scriptFolder);
bool CreateLogDatabaseTables(const TLmrServerJSONConfig& settings, TLmrDBConnection& conn,
                             const std::string& scriptFolder);

// Executes the whole file as one command string (connecting first when needed).
bool ExecuteSQLScriptFile(TLmrDBConnection& conn, const std::string& path);

}  // namespace lmr
