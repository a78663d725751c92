#include "LmrEndpointJSONConfig.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Debug.h"
#include "LmrIniFile.h"
#include "LmrJSONBuilder.h"
#include "LmrJSONLimits.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrNVPBuilder.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace {

using C = TLmrEndpointJSONConfig;
using json = nlohmann::json;

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

enum class EKind { Int, Bool, BoolTrueDefault, Cutoff, List, Text, State, Ignore };

struct TKeyDef {
  const char* Key;
  EKind Kind;
  int C::*I = nullptr;
  bool C::*B = nullptr;
  float C::*F = nullptr;
  std::string C::*S = nullptr;
  std::vector<std::string> C::*L = nullptr;
};

TKeyDef IntKey(const char* k, int C::*f) { return {k, EKind::Int, f}; }
TKeyDef BoolKey(const char* k, bool C::*f, EKind kind = EKind::Bool) { return {k, kind, nullptr, f}; }
TKeyDef CutKey(const char* k, float C::*f) { return {k, EKind::Cutoff, nullptr, nullptr, f}; }
TKeyDef ListKey(const char* k, std::string C::*s, std::vector<std::string> C::*l) {
  return {k, EKind::List, nullptr, nullptr, nullptr, s, l};
}
TKeyDef TextKey(const char* k, std::string C::*s) { return {k, EKind::Text, nullptr, nullptr, nullptr, s}; }

const std::vector<TKeyDef>& KeyDefs() {
  static const std::vector<TKeyDef> defs = {
      IntKey("LmrUpUIInactiveTimeout", &C::FUIInactiveTimeout),
      IntKey("LmrUpToLmrHubUploadErrorsTimeout", &C::FLmrUpToLmrHubUploadErrorsTimeout),
      IntKey("URLCacheMaxAge", &C::FURLCacheMaxAge),
      IntKey("URLFieldScanMaxTime", &C::FURLFieldScanMaxTime),
      IntKey("URLFieldScanMaxFields", &C::FURLFieldScanMaxFields),
      BoolKey("URLFieldScanLogEnabled", &C::FURLFieldScanLogEnabled),
      TextKey("LmrWebServiceURL", &C::FLmrHubLmrWebServiceURL),
      BoolKey("LmrHubDebugEnabled", &C::FLmrHubDebugEnabled),
      IntKey("LmrHubDebugReportingLevel", &C::FLmrHubDebugReportingLevel),
      IntKey("LmrHubUploadInterval", &C::FLmrHubUploadInterval),
      IntKey("LmrHubRetryFolderMaxFiles", &C::FLmrHubRetryFolderMaxFiles),
      IntKey("LmrHubRetryCachePurgeRepeatInterval", &C::FLmrHubRetryCachePurgeRepeatInterval),
      IntKey("LmrHubRetryCachePurgeMaxProcessingTime", &C::FLmrHubRetryCachePurgeMaxProcessingTime),
      IntKey("LmrHubRetryCacheFileMaxAge", &C::FLmrHubRetryCacheFileMaxAge),
      IntKey("LmrHubUploadFailureRecoveryPeriod", &C::FLmrHubUploadFailureRecoveryPeriod),
      IntKey("LmrHubUploadFailureRecoveryPeriodForPortables", &C::FLmrHubUploadFailureRecoveryPeriodForPortables),
      TextKey("LmrHubUploadURL", &C::FLmrHubUploadURL),
      IntKey("LmrHubDataPort", &C::FLmrHubDataPort),
      ListKey("ExesToExcludeList", &C::FExesToExcludeListString, &C::FExesToExcludeList),
      ListKey("WindowClassesToExcludeList", &C::FWindowClassesToExcludeListString, &C::FWindowClassesToExcludeList),
      ListKey("URLsToExcludeList", &C::FURLsToExcludeListString, &C::FURLsToExcludeList),
      ListKey("BrowserExesList", &C::FBrowserExesListString, &C::FBrowserExesList),
      BoolKey("IncludeBrowserURL", &C::FIncludeBrowserURL),
      BoolKey("IncludeBrowserWindowTitle", &C::FIncludeBrowserWindowTitle),
      BoolKey("IncludeNonBrowserWindowTitle", &C::FIncludeNonBrowserWindowTitle),
      BoolKey("IncludeIPAddress", &C::FIncludeIPAddress),
      BoolKey("IgnoreInactiveState", &C::FIgnoreInactiveState),
      BoolKey("WERLmrUIPopupsDisabled", &C::FWERLmrUIPopupsDisabled),
      BoolKey("EventMessageRepeatFilterEnabled", &C::FEventMessageRepeatFilterEnabled),
      IntKey("EventMessageRepeatFilterTimeout", &C::FEventMessageRepeatFilterTimeout),
      {"AgentDefaultState", EKind::State},
      ListKey("SuspendedUserGroupsList", &C::FSuspendedUserGroupsListString, &C::FSuspendedUserGroupsList),
      ListKey("ActivatedUserGroupsList", &C::FActivatedUserGroupsListString, &C::FActivatedUserGroupsList),
      ListKey("UserGroupsToIncludeList", &C::FUserGroupsToIncludeListString, &C::FUserGroupsToIncludeList),
      IntKey("AgentMaxRestarts", &C::FAgentMaxRestarts),
      CutKey("ActiveTimeLowValueCutoff", &C::FActiveTimeLowValueCutoff),
      CutKey("ActiveTimeHighValueCutoff", &C::FActiveTimeHighValueCutoff),
      CutKey("DXRHighValueCutoff", &C::FDXRHighValueCutOff),
      BoolKey("IncludesRTTData", &C::FIncludeRTTData, EKind::BoolTrueDefault),
      BoolKey("IncludePerfMonData", &C::FIncludePerfMonData),
      IntKey("PerfMonSnapshotInterval", &C::FPerfMonSnapshotInterval),
      IntKey("PerfMonSnapshotHistoryMaxEntries", &C::FPerfMonSnapshotHistoryMaxEntries),
      {"CheckSum", EKind::Ignore},
  };
  return defs;
}

const TKeyDef* FindKey(const std::string& name) {
  for (const auto& d : KeyDefs())
    if (name == d.Key) return &d;  // exact: case counts
  return nullptr;
}

bool ReadInt(const std::string& text, int& out) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out, 10);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ReadBool(const std::string& text, bool& out) {
  std::string t = Lower(Trim(text));
  if (t == "true") return out = true, true;
  if (t == "false") return out = false, true;
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = d != 0;
  return true;
}

bool ReadFloat(const std::string& text, float& out) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::fixed);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = static_cast<float>(d);
  return true;
}

// Bytes that are not valid UTF-8 become '?', so a stray 8-bit byte does not fail the whole text.
std::string SanitiseUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 2) ok = c >= 0xC2;
    if (ok && len == 3) {
      unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      ok = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok && len == 4) {
      unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      ok = cp >= 0x10000 && cp <= 0x10FFFF;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string ValueText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

TLmrEndpointJSONConfig::TLmrEndpointJSONConfig(std::string PAppExePath, TLmrEndpointHostFacts PFacts)
    : FAppExePath(std::move(PAppExePath)), FFacts(std::move(PFacts)) {
  SetConfigDefaultValues();
}

void TLmrEndpointJSONConfig::SetConfigDefaultValues() {
  FLmrHubLmrWebServiceURL = DefaultLmrWebServiceURL;
  FLmrHubDebugEnabled = false;
  FLmrHubDebugReportingLevel = 2;
  FLmrHubUploadInterval = 15;
  FLmrHubSessionCheckInterval = 5;
  FBrowserExesListString = "iexplore.exe;firefox.exe;chrome.exe;safari.exe;applicationframehost.exe;chromium;chrome;firefox;firefox-esr";
  FBrowserExesList = DelimitedTextToStringList(FBrowserExesListString, ";", false);
  for (auto* p : {&FExesToExcludeListString, &FWindowClassesToExcludeListString, &FURLsToExcludeListString,
                  &FBrowserClassesToExcludeListString})
    p->clear();
  FExesToExcludeList.clear();
  FWindowClassesToExcludeList.clear();
  FURLsToExcludeList.clear();
  FBrowserClassesToExcludeList.clear();

  FURLCacheMaxAge = 1;
  FURLFieldScanMaxTime = 5000;
  FURLFieldScanMaxFields = 150;
  FURLFieldScanLogEnabled = false;
  FMaxURLFieldScanCount = 0;

  FDataSAOs.clear();
  auto sao = std::make_unique<TServerAddressObject>(DefaultSAOEntryName);
  sao->FEnabled = true;
  sao->FCollectionScope = "All";
  sao->FProtocol = "LmrHTTPServer";
  sao->FDataFormat = "JSON";
  sao->FURL = FLmrHubLmrWebServiceURL;
  FDataSAOs.emplace(DefaultSAOEntryName, std::move(sao));

  LoadURLFieldMatches();

  FUIInactiveTimeout = 60;
  FLmrUpToLmrHubUploadErrorsTimeout = 60;
  FIncludeBrowserURL = true;
  FIncludeBrowserWindowTitle = true;
  FIncludeNonBrowserWindowTitle = false;
  FIncludeIPAddress = true;
  FIgnoreInactiveState = false;
  FWERLmrUIPopupsDisabled = true;
  FEventMessageRepeatFilterEnabled = false;
  FEventMessageRepeatFilterTimeout = 300;
  FAgentDefaultState = upsActivated;
  FSuspendedUserGroupsListString.clear();
  FSuspendedUserGroupsList.clear();
  FActivatedUserGroupsListString.clear();
  FActivatedUserGroupsList.clear();
  FUserGroupsToIncludeListString.clear();
  FUserGroupsToIncludeList.clear();
  FCombinedUserGroupsToIncludeListString.clear();
  FCombinedUserGroupsToIncludeList.clear();
  FAgentMaxRestarts = 5;
  FLmrHubDataFolderMaxFiles = 1000;
  FLmrHubRetryFolderMaxFiles = 1000;
  FLmrHubRetryCachePurgeRepeatInterval = 30;
  FLmrHubRetryCachePurgeMaxProcessingTime = 5;
  FLmrHubRetryCacheFileMaxAge = 24;
  FLmrHubUploadFailureRecoveryPeriod = 0;
  FLmrHubUploadFailureRecoveryPeriodForPortables = 0;
  FLmrHubUploadFailureRecoveryPeriodForThisEndPoint = FFacts.IsPortableComputer
                                                          ? FLmrHubUploadFailureRecoveryPeriodForPortables
                                                          : FLmrHubUploadFailureRecoveryPeriod;
  FLmrHubUploadURL = "http://127.0.0.1:86";
  FLmrHubDataPort = 61086;
  FIncludeRTTData = true;
  FIncludePerfMonData = true;
  FPerfMonSnapshotInterval = 6;
  FPerfMonSnapshotHistoryMaxEntries = 10;
  FActiveTimeLowValueCutoff = 1.0f;
  FActiveTimeHighValueCutoff = -1.0f;
  FDXRHighValueCutOff = 100.0f;
}

void TLmrEndpointJSONConfig::LoadURLFieldMatches() {
  FURLFieldMatches.clear();
  FURLFieldMatchesRolesList.clear();
  FURLFieldMatchesExesList.clear();
  try {
    std::filesystem::path iniPath = std::filesystem::path(FAppExePath).parent_path() / "URLFieldMatch.ini";
    if (!std::filesystem::exists(iniPath)) return;
    TLmrIniFile ini;
    std::string error;
    if (!ini.LoadFromFile(iniPath.string(), error)) throw std::runtime_error(error);
    const std::string userLanguage = Lower(Trim(FFacts.UserLanguageCode));
    for (int n = 1; n <= MaxURLFieldMatchSections; ++n) {
      const std::string section = "BuiltInURLFieldMatch#" + std::to_string(n);
      if (!ini.SectionExists(section)) continue;
      auto rule = std::make_unique<TURLFieldMatch>(section);
      rule->FUFMLanguageCodeMatch = Lower(Trim(ini.ReadString(section, "LanguageCodeMatch", "")));
      rule->FUFMLanguageLCIDCode = Lower(Trim(ini.ReadString(section, "LCIDCode", "")));
      if (rule->FUFMLanguageCodeMatch != "en" && rule->FUFMLanguageCodeMatch != userLanguage) continue;
      rule->FUFMExeNameMatch = Lower(Trim(ini.ReadString(section, "ExeNameMatch", "")));
      rule->FUFMExeVersionMatch = Lower(Trim(ini.ReadString(section, "ExeVersionMatch", "")));
      rule->FUFMNameMatchesString = Lower(Trim(ini.ReadString(section, "NameMatchesString", "")));
      rule->FUFMValueMatchesString = Lower(Trim(ini.ReadString(section, "ValueMatchesString", "")));
      rule->FUFMRoleCodeMatch = ini.ReadInteger(section, "RoleCodeMatch", 42);
      rule->StandardiseValues();
      UOutputDebugString("  New URLFieldMatch " + section + " " + rule->ToString(), 1);
      if (std::find(FURLFieldMatchesRolesList.begin(), FURLFieldMatchesRolesList.end(), rule->FUFMRoleCodeMatch) ==
          FURLFieldMatchesRolesList.end())
        FURLFieldMatchesRolesList.push_back(rule->FUFMRoleCodeMatch);
      if (std::find(FURLFieldMatchesExesList.begin(), FURLFieldMatchesExesList.end(), rule->FUFMExeNameMatch) ==
          FURLFieldMatchesExesList.end())
        FURLFieldMatchesExesList.push_back(rule->FUFMExeNameMatch);
      FURLFieldMatches[section] = std::move(rule);
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("SetConfigDefaultValues Load URLFieldMatch ini Error: ") + e.what(),
                                etError, 1);
  }
}

std::string TLmrEndpointJSONConfig::StripCommentLines(const std::string& PFileText) {
  std::string joined;
  std::istringstream lines(PFileText);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).rfind("//", 0) == 0) continue;
    joined += line;
  }
  return joined;
}

void TLmrEndpointJSONConfig::OverrideSettingFromJSONFile(const std::string& PConfigFilePath,
                                                         std::string& PErrorText) {
  FConfigFilePath = PConfigFilePath;
  try {
    std::error_code ec;
    if (!std::filesystem::exists(PConfigFilePath, ec)) return;
    UOutputDebugString("Overriding settings from: " + PConfigFilePath, 1);
    FromJSON(StripCommentLines(ReadFileWholeOrThrow(PConfigFilePath)), PErrorText);
  } catch (const std::exception& e) {
    if (!PErrorText.empty()) PErrorText += "\r\n";
    PErrorText += std::string("OverrideSettingFromJSONFile Error: ") + e.what();
  }
}

void TLmrEndpointJSONConfig::SetSetting(const std::string& name, const std::string& value) {
  const TKeyDef* d = FindKey(name);
  if (!d) return;
  switch (d->Kind) {
    case EKind::Int:
      if (!ReadInt(value, this->*(d->I))) this->*(d->I) = 0;
      break;
    case EKind::Bool:
      if (!ReadBool(value, this->*(d->B))) this->*(d->B) = false;
      break;
    case EKind::BoolTrueDefault:
      if (!ReadBool(value, this->*(d->B))) this->*(d->B) = true;
      break;
    case EKind::Cutoff:
      if (!ReadFloat(value, this->*(d->F))) this->*(d->F) = -1.0f;
      break;
    case EKind::List:
      this->*(d->S) = value;
      this->*(d->L) = DelimitedTextToStringList(value, ";", false);
      break;
    case EKind::Text:
      this->*(d->S) = value;
      if (d->S == &C::FLmrHubLmrWebServiceURL) {
        auto it = FDataSAOs.find(DefaultSAOEntryName);
        if (it != FDataSAOs.end()) it->second->FURL = value;
      }
      break;
    case EKind::State:
      FAgentDefaultState = (!value.empty() && (value[0] == 's' || value[0] == 'S')) ? upsSuspended : upsActivated;
      break;
    case EKind::Ignore:
      break;
  }
}

void TLmrEndpointJSONConfig::RebuildCombinedUserGroups() {
  int count = 0;
  std::string groups =
      Lower(MergeDelimitedLists(FSuspendedUserGroupsListString, FActivatedUserGroupsListString, count, ';'));
  FCombinedUserGroupsToIncludeListString =
      Lower(MergeDelimitedLists(groups, FUserGroupsToIncludeListString, count, ';'));
  FCombinedUserGroupsToIncludeList = DelimitedTextToStringList(FCombinedUserGroupsToIncludeListString, ";", false);
}

void TLmrEndpointJSONConfig::FromJSON(const std::string& PJsonText, std::string& PErrorText) {
  const std::string limit = JSONLimitError(PJsonText);
  if (!limit.empty()) {
    PErrorText = "FromJSON  Error: " + limit;
    return;
  }
  json value;
  try {
    value = json::parse(SanitiseUtf8(PJsonText));
  } catch (const std::exception&) {
    PErrorText = "JSON syntax error in: " + PJsonText;
    return;
  }
  try {
    if (!value.is_object()) throw std::runtime_error("JSON value is not an object");
    for (const auto& [name, v] : value.items()) SetSetting(name, ValueText(v));
    RebuildCombinedUserGroups();
    if (FFacts.IsPortableComputer)
      FLmrHubUploadFailureRecoveryPeriodForThisEndPoint = FLmrHubUploadFailureRecoveryPeriodForPortables;
  } catch (const std::exception& e) {
    if (!PErrorText.empty()) PErrorText += "\r\n";
    PErrorText += std::string("FromJSON  Error: ") + e.what() + "\r\n" + platform::CurrentCallStack();
  }
}

bool TLmrEndpointJSONConfig::ValidateConfigText(const std::string& PText, std::string& PErrorText) {
  json value;
  try {
    CheckJSONLimits(PText);
    value = json::parse(SanitiseUtf8(StripCommentLines(PText)));
  } catch (const std::exception& e) {
    PErrorText = std::string("Endpoint configuration is not valid JSON: ") + e.what();
    return false;
  }
  if (!value.is_object()) {
    PErrorText = "Endpoint configuration is not a JSON object";
    return false;
  }
  int known = 0;
  for (const auto& [name, v] : value.items()) {
    if (v.is_object() || v.is_array() || v.is_null()) {
      PErrorText = "Endpoint configuration value of " + name + " is not a single value";
      return false;
    }
    const TKeyDef* d = FindKey(name);
    if (!d) continue;
    if (d->Kind != EKind::Ignore) ++known;
    const std::string text = ValueText(v);
    int i = 0;
    bool b = false;
    if (d->Kind == EKind::Int && !ReadInt(text, i)) {
      PErrorText = "Endpoint configuration value of " + name + " is not a whole number: " + text;
      return false;
    }
    if ((d->Kind == EKind::Bool || d->Kind == EKind::BoolTrueDefault) && !ReadBool(text, b)) {
      PErrorText = "Endpoint configuration value of " + name + " is not true or false: " + text;
      return false;
    }
  }
  if (known == 0) {
    PErrorText = "Endpoint configuration holds no setting";
    return false;
  }
  return true;
}

bool TLmrEndpointJSONConfig::IsExeABrowser(const std::string& PExeName) const {
  if (PExeName.empty() || FBrowserExesList.empty()) return false;
  return !FindMaskMatchingText(FBrowserExesList, PExeName).empty();
}

bool TLmrEndpointJSONConfig::IsExeExcluded(const std::string& PExeName) const {
  if (PExeName.empty() || FExesToExcludeList.empty()) return false;
  if (!FindMaskMatchingText(FExesToExcludeList, PExeName).empty()) {
    UOutputDebugString("ExesToExcludeList: Event filtered out for exe name: " + PExeName, 1);
    return true;
  }
  UOutputDebugString("ExesToIncludeList: Event NOT filtered out for exe name: " + PExeName, 1);
  return false;
}

bool TLmrEndpointJSONConfig::IsWindowClassExcluded(const std::string& PWindowClass) const {
  if (PWindowClass.empty() || FWindowClassesToExcludeList.empty()) return false;
  if (!FindMaskMatchingText(FWindowClassesToExcludeList, PWindowClass).empty()) {
    UOutputDebugString("WindowClassesToExcludeList: Event filtered out for class name: " + PWindowClass, 1);
    return true;
  }
  UOutputDebugString("WindowClassesToExcludeList: Event NOT filtered out for class name: " + PWindowClass, 1);
  return false;
}

bool TLmrEndpointJSONConfig::IsURLExcluded(const std::string& PURL) const {
  if (PURL.empty() || FURLsToExcludeList.empty()) return false;
  if (!FindMaskMatchingText(FURLsToExcludeList, PURL).empty()) {
    UOutputDebugString("URLsToExcludeList: Event filtered out for URL: " + PURL, 1);
    return true;
  }
  UOutputDebugString("URLsToExcludeList: Event NOT filtered out for URL: " + PURL, 1);
  return false;
}

namespace {

// The pairs of ToJSON and ToNVP; the NVP form moves the upload interval behind the recovery
// periods (followed by the upload URL), adds the restart limit and leaves out the DXR cut-off.
template <typename TBuilder>
void AddSettingPairs(const TLmrEndpointJSONConfig& c, TBuilder& b, bool nvp) {
  b.AddNameValuePair("ExesToExcludeList", c.FExesToExcludeListString);
  b.AddNameValuePair("WindowClassesToExcludeList", c.FWindowClassesToExcludeListString);
  b.AddNameValuePair("URLsToExcludeList", c.FURLsToExcludeListString);
  b.AddNameValuePair("BrowserExesList", c.FBrowserExesListString);
  b.AddNameValuePair("URLCacheMaxAge", c.FURLCacheMaxAge);
  b.AddNameValuePair("URLFieldScanMaxTime", c.FURLFieldScanMaxTime);
  b.AddNameValuePair("URLFieldScanMaxFields", c.FURLFieldScanMaxFields);
  b.AddNameValuePair("URLFieldScanLogEnabled", c.FURLFieldScanLogEnabled);
  b.AddNameValuePair("LmrUpUIInactiveTimeout", c.FUIInactiveTimeout);
  b.AddNameValuePair("LmrUpToLmrHubUploadErrorsTimeout", c.FLmrUpToLmrHubUploadErrorsTimeout);
  b.AddNameValuePair("LmrWebServiceURL", c.FLmrHubLmrWebServiceURL);
  b.AddNameValuePair("LmrHubDebugEnabled", c.FLmrHubDebugEnabled);
  b.AddNameValuePair("LmrHubDebugReportingLevel", c.FLmrHubDebugReportingLevel);
  if (!nvp) b.AddNameValuePair("LmrHubUploadInterval", c.FLmrHubUploadInterval);
  b.AddNameValuePair("LmrHubRetryFolderMaxFiles", c.FLmrHubRetryFolderMaxFiles);
  b.AddNameValuePair("LmrHubRetryCachePurgeRepeatInterval", c.FLmrHubRetryCachePurgeRepeatInterval);
  b.AddNameValuePair("LmrHubRetryCachePurgeMaxProcessingTime", c.FLmrHubRetryCachePurgeMaxProcessingTime);
  b.AddNameValuePair("LmrHubRetryCacheFileMaxAge", c.FLmrHubRetryCacheFileMaxAge);
  b.AddNameValuePair("LmrHubUploadFailureRecoveryPeriod", c.FLmrHubUploadFailureRecoveryPeriod);
  b.AddNameValuePair("LmrHubUploadFailureRecoveryPeriodForPortables", c.FLmrHubUploadFailureRecoveryPeriodForPortables);
  if (nvp) {
    b.AddNameValuePair("LmrHubUploadInterval", c.FLmrHubUploadInterval);
    b.AddNameValuePair("LmrHubUploadURL", c.FLmrHubUploadURL);
  }
  b.AddNameValuePair("LmrHubDataPort", c.FLmrHubDataPort);
  b.AddNameValuePair("IncludeBrowserURL", c.FIncludeBrowserURL);
  b.AddNameValuePair("IncludeBrowserWindowTitle", c.FIncludeBrowserWindowTitle);
  b.AddNameValuePair("IncludeNonBrowserWindowTitle", c.FIncludeNonBrowserWindowTitle);
  b.AddNameValuePair("IncludeIPAddress", c.FIncludeIPAddress);
  b.AddNameValuePair("IgnoreInactiveState", c.FIgnoreInactiveState);
  b.AddNameValuePair("WERLmrUIPopupsDisabled", c.FWERLmrUIPopupsDisabled);
  b.AddNameValuePair("EventMessageRepeatFilterEnabled", c.FEventMessageRepeatFilterEnabled);
  b.AddNameValuePair("EventMessageRepeatFilterTimeout", c.FEventMessageRepeatFilterTimeout);
  b.AddNameValuePair("AgentDefaultState", c.FAgentDefaultState == upsSuspended ? "suspended" : "active");
  b.AddNameValuePair("SuspendedUserGroupsList", c.FSuspendedUserGroupsListString);
  b.AddNameValuePair("ActivatedUserGroupsList", c.FActivatedUserGroupsListString);
  b.AddNameValuePair("UserGroupsToIncludeList", c.FUserGroupsToIncludeListString);
  if (nvp) b.AddNameValuePair("AgentMaxRestarts", c.FAgentMaxRestarts);
  b.AddNameValuePair("ActiveTimeLowValueCutoff", c.FActiveTimeLowValueCutoff);
  b.AddNameValuePair("ActiveTimeHighValueCutoff", c.FActiveTimeHighValueCutoff);
  if (!nvp) b.AddNameValuePair("DXRHighValueCutoff", c.FDXRHighValueCutOff);
  b.AddNameValuePair("IncludePerfMonData", c.FIncludePerfMonData);
  b.AddNameValuePair("PerfMonSnapshotInterval", c.FPerfMonSnapshotInterval);
  b.AddNameValuePair("PerfMonSnapshotHistoryMaxEntries", c.FPerfMonSnapshotHistoryMaxEntries);
  b.AddNameValuePair("IncludesRTTData", c.FIncludeRTTData);
}

}  // namespace

std::string TLmrEndpointJSONConfig::ToJSON() const {
  TLmrJSONBuilder builder(true);
  AddSettingPairs(*this, builder, false);
  return builder.ToJson();
}

std::string TLmrEndpointJSONConfig::ToNVP() const {
  TLmrNVPBuilder builder("\r\n");
  AddSettingPairs(*this, builder, true);
  return builder.ToNVP();
}

}  // namespace lmr
