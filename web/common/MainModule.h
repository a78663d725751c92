#pragma once
// The per-session module: settings, four database connections, the property tables and handlers.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Clock.h"
#include "LmrDBConnection.h"

namespace lmr::platform {
class ISecretProtector;
}

namespace lmr {

class TConfigServer;
class TLmrConfigDatabaseHandler;
class TLmrLogDatabaseHandler;
class TLmrServerJSONConfig;

// Error text empty when the database server answers (CheckPGDBAvailable in production).
using TDBAvailableCheck = std::function<void(const TLmrServerJSONConfig&, std::string&)>;

struct TMainModuleEnv {
  std::string AppExePath;  // program folder, with trailing separator
  platform::IClock* Clock = nullptr;               // required
  platform::ISecretProtector* Protector = nullptr;  // required
  TDBAvailableCheck CheckAvailable;  // empty: CheckPGDBAvailable
  int64_t WaitStepMs = 10000;        // wait between checks while the server does not answer
};

// The text the browser sees while a new session waits for PostgreSQL.
constexpr const char* kWaitingForDatabaseText = "Waiting for Lmr Database to be installed...";

class TUniMainModule {
public:
  explicit TUniMainModule(TMainModuleEnv env);
  ~TUniMainModule();
  TUniMainModule(const TUniMainModule&) = delete;
  TUniMainModule& operator=(const TUniMainModule&) = delete;

  // Session creation: loads the settings, waits for PostgreSQL (until cancel is set), opens the four
  // connections and creates the handlers. Catches its own errors. Returns false when cancelled.
  bool Create(const std::atomic<bool>& cancel);
  // The two halves of Create: a browser session waits for PostgreSQL when it starts and opens its
  // connections only at logon.
  bool WaitForDatabase(const std::atomic<bool>& cancel);
  void OpenConnections();
  bool ConnectionsOpen() const { return FLmrConfigDatabaseHandler != nullptr; }
  // Frees the handlers and closes the four connections (a failed logon keeps none).
  void CloseConnections();
  // Disconnects in the order configuration RO, configuration RW, log RO, log RW.
  void DisconnectAll();

  // Sets the index field names of the dataset behind the grid ("field:AN" / "field:DN").
  void SortColumn(const std::string& gridName, const std::string& fieldName, bool ascending);
  // Index field names of a dataset ("" when unsorted).
  std::string IndexFieldNames(const std::string& datasetName) const;
  void ApplyNewFiendlyNameDefinitions();

  std::string FLogonUsername;
  std::string FAppExePath;
  std::string FLmrServerJSONConfigFilePath;
  std::atomic<bool> FSessionTimeoutFired{false};
  std::string FLastDatabaseMessage;  // last error text of the availability check
  std::string FStartupMessage;       // shown to the user: the settings file could not be loaded
  std::unique_ptr<TLmrServerJSONConfig> FLmrServerJSONConfig;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TLmrConfigDatabaseHandler> FLmrConfigDatabaseHandler;
  std::unique_ptr<TLmrLogDatabaseHandler> FLmrLogDatabaseHandler;

  TLmrDBConnection LmrConfigDBConnRW;
  TLmrDBConnection LmrConfigDBConnRO;
  TLmrDBConnection LmrLogDBConnRW;
  TLmrDBConnection LmrLogDBConnRO;

  platform::IClock& Clock() const { return *FEnv.Clock; }

private:
  bool LoadServerJSONConfigFile(std::string& errorText);
  void MakeReadOnly(TLmrDBConnection& conn);

  TMainModuleEnv FEnv;
  bool FSettingsLoaded = false;
  std::map<std::string, std::string> FIndexFieldNames;  // dataset -> index field names
};

// Display format "###0.00" of the summary figures; applied to the 18 fields of a summary row.
std::string FormatSummaryFigure(double value);
bool IsFormattedSummaryField(const std::string& fieldName);

}  // namespace lmr
