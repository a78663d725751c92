#pragma once
// Settings of the two endpoint agents (EndpointConfig.json), also kept by the server programs.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CaseInsensitiveLess.h"
#include "ServerAddressObject.h"
#include "URLFieldMatch.h"

namespace lmr {

enum TLmrUPStates { upsMissing = 0, upsActivated = 1, upsSuspended = 2, upsStopped = 3 };

// Facts about the machine and user that the defaults depend on; main() fills them from the system.
struct TLmrEndpointHostFacts {
  std::string UserLanguageCode = "en";  // ISO 639 language of the user's default locale
  bool IsPortableComputer = false;
};

inline constexpr const char* DefaultLmrWebServiceURL = "http://localhost:86";
inline constexpr const char* DefaultSAOEntryName = "LmrServerOutput";
inline constexpr int MaxURLFieldMatchSections = 2000;

class TLmrEndpointJSONConfig {
public:
  explicit TLmrEndpointJSONConfig(std::string PAppExePath, TLmrEndpointHostFacts PFacts = {});
  TLmrEndpointJSONConfig(const TLmrEndpointJSONConfig&) = delete;
  TLmrEndpointJSONConfig& operator=(const TLmrEndpointJSONConfig&) = delete;

  void SetConfigDefaultValues();
  // A missing file keeps the current values and leaves PErrorText alone.
  void OverrideSettingFromJSONFile(const std::string& PConfigFilePath, std::string& PErrorText);
  void FromJSON(const std::string& PJsonText, std::string& PErrorText);
  std::string ToJSON() const;
  std::string ToNVP() const;

  bool IsExeABrowser(const std::string& PExeName) const;
  bool IsExeExcluded(const std::string& PExeName) const;
  bool IsWindowClassExcluded(const std::string& PWindowClass) const;
  bool IsURLExcluded(const std::string& PURL) const;

  // Checks that a text (for example a downloaded configuration) is an endpoint configuration:
  // one JSON object (after "//" comment lines are dropped) with at least one setting key, scalar
  // values only, and readable numbers and Booleans for the number and Boolean settings.
  static bool ValidateConfigText(const std::string& PText, std::string& PErrorText);
  // Drops the lines that begin with "//" (after blanks) and joins the rest without line breaks.
  static std::string StripCommentLines(const std::string& PFileText);

  std::string FAppExePath;
  std::string FConfigFilePath;
  int FUIInactiveTimeout = 0;
  int FLmrUpToLmrHubUploadErrorsTimeout = 0;
  int FURLCacheMaxAge = 0;
  int FURLFieldScanMaxTime = 0;
  int FURLFieldScanMaxFields = 0;
  bool FURLFieldScanLogEnabled = false;
  std::map<std::string, std::unique_ptr<TURLFieldMatch>, TCaseInsensitiveLess> FURLFieldMatches;
  std::vector<int> FURLFieldMatchesRolesList;
  std::vector<std::string> FURLFieldMatchesExesList;
  int FMaxURLFieldScanCount = 0;
  std::string FLmrHubLmrWebServiceURL;
  bool FLmrHubDebugEnabled = false;
  int FLmrHubDebugReportingLevel = 0;
  int FLmrHubUploadInterval = 0;
  int FLmrHubSessionCheckInterval = 0;
  int FLmrHubDataFolderMaxFiles = 0;
  int FLmrHubRetryFolderMaxFiles = 0;
  int FLmrHubRetryCachePurgeRepeatInterval = 0;
  int FLmrHubRetryCachePurgeMaxProcessingTime = 0;
  int FLmrHubRetryCacheFileMaxAge = 0;
  int FLmrHubUploadFailureRecoveryPeriod = 0;
  int FLmrHubUploadFailureRecoveryPeriodForPortables = 0;
  int FLmrHubUploadFailureRecoveryPeriodForThisEndPoint = 0;
  std::map<std::string, std::unique_ptr<TServerAddressObject>, TCaseInsensitiveLess> FDataSAOs;
  std::string FLmrHubUploadURL;
  int FLmrHubDataPort = 0;
  std::string FExesToExcludeListString;
  std::vector<std::string> FExesToExcludeList;
  std::string FWindowClassesToExcludeListString;
  std::vector<std::string> FWindowClassesToExcludeList;
  std::string FURLsToExcludeListString;
  std::vector<std::string> FURLsToExcludeList;
  std::string FBrowserExesListString;
  std::vector<std::string> FBrowserExesList;
  std::string FBrowserClassesToExcludeListString;
  std::vector<std::string> FBrowserClassesToExcludeList;
  bool FIncludeBrowserURL = false;
  bool FIncludeBrowserWindowTitle = false;
  bool FIncludeNonBrowserWindowTitle = false;
  bool FIncludeIPAddress = false;
  bool FIgnoreInactiveState = false;
  bool FWERLmrUIPopupsDisabled = false;
  bool FEventMessageRepeatFilterEnabled = false;
  int FEventMessageRepeatFilterTimeout = 0;
  TLmrUPStates FAgentDefaultState = upsActivated;
  std::string FSuspendedUserGroupsListString;
  std::vector<std::string> FSuspendedUserGroupsList;
  std::string FActivatedUserGroupsListString;
  std::vector<std::string> FActivatedUserGroupsList;
  std::string FUserGroupsToIncludeListString;
  std::vector<std::string> FUserGroupsToIncludeList;
  std::string FCombinedUserGroupsToIncludeListString;
  std::vector<std::string> FCombinedUserGroupsToIncludeList;
  int FAgentMaxRestarts = 0;
  float FActiveTimeLowValueCutoff = 0;
  float FActiveTimeHighValueCutoff = 0;
  float FDXRHighValueCutOff = 0;
  bool FIncludeRTTData = false;
  bool FIncludePerfMonData = false;
  int FPerfMonSnapshotInterval = 0;
  int FPerfMonSnapshotHistoryMaxEntries = 0;

private:
  void LoadURLFieldMatches();
  void SetSetting(const std::string& name, const std::string& value);
  void RebuildCombinedUserGroups();

  TLmrEndpointHostFacts FFacts;
};

}  // namespace lmr
