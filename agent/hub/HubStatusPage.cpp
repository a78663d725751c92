#include "HubStatusPage.h"
#include "LmrLibFiles.h"
#include "SessionManager.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "CacheFolderWrapper.h"
#include "Debug.h"
#include "EventTypeInfoObject.h"
#include "LmrHTMLTableBuilder.h"
#include "ServerAddressObject.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {
std::string Esc(const std::string& text) {
  std::string out;
  AppendHTMLEscaped(out, text);
  return out;
}
}  // namespace

std::string LmrupStateName(TLmrUPStates state) {
  switch (state) {
    case upsActivated: return "upsActivated";
    case upsSuspended: return "upsSuspended";
    case upsStopped: return "upsStopped";
    default: return "upsMissing";
  }
}

void THubStatusPage::StartUp(THubState& hub, THubStartStage stage) {
  if (stage != THubStartStage::AgentsAndUploadQueue) return;
  hub.BuildStatusPage = [this, &hub](const std::string& query) { return WebServiceCreateStatusResponse(hub, query); };
}

std::string THubStatusPage::WebServiceCreateStatusResponse(THubState& hub, const std::string& queryText) {
  (void)queryText;
  std::string page;
  try {
    page += "<style>table,th,td{border:1px solid black;}</style>";
    page += "<h1>Lmr - Status Report - " + Esc(FormatUploadDate(NowLocalDateTime())) + " (Created by: " +
            Esc(hub.Banner) + ")</h1><p></p><p>(Note: To email this webpage: In IE select File -> Send -> Page by e-mail...; " +
            "In Chrome or FireFox right click -> Save as..., then save and email the HMTL file)</p>";
    page += "<h2>EventType Status Summary Table</h2><table>";
    page += "<tr><th>EventType Name</th><th>Last Data Upload</th><th>Data Upload Count</th><th>Last Alert Upload</th>"
            "<th>Alert Upload Count</th><th>Last Data Upload Failure</th><th>Data Upload Failure Count</th>"
            "<th>Last Alert Upload Failure</th><th>Alert Upload Failure Count</th></tr>";
    page += FStats.ToHTMLRows() + "</table>";
    page += "<h2>Output Status Summary Table</h2><table>";
    page += "<tr><td>Entry Name</td><td>Protocol</td><td>Address</td><td>Port</td><td>Is Valid</td>"
            "<td>Last Good Upload</td><td>Good Upload Count</td><td>Last Failed Upload</td>"
            "<td>Failed Upload Count</td></tr>";
    if (hub.Config)
      for (const auto& [name, sao] : hub.Config->FDataSAOs) page += sao->ToHTMLSummaryTableRow();
    page += "</table>";
    const TLmrUPStates state = hub.Config ? hub.Config->FAgentDefaultState : upsActivated;
    page += "<h2>User Session Agent State Table Summary</h2> Agent Default State: " + LmrupStateName(state) + " ";
    if (state == upsActivated)
      page += " - Only SuspendGroups and SuspenedRegHive settings are in effect for Suspending users.";
    else if (state == upsSuspended)
      page += " - Only ActivatedGroups and ActivatedRegHive settings are in effect for Activating users.";
    page += " <table>";
    page += "<tr><td>LogonID</td><td>SessNo</td><td>WinStation</td><td>LmrUserSessionID</td><td>SID</td><td>State</td>"
            "<td>LmrPid</td><td>LmrPidChange</td><td>SuspendedRegHive</td><td>ActivatedRegHive</td><td>UserGroups</td>"
            "<td>SuspendedGroup</td><td>ActivatedGroup</td></tr>";
    if (AgentTableRows) {
      std::lock_guard<std::mutex> lock(hub.Locks->AgentTable);
      page += AgentTableRows(hub);
    }
    page += "</table>";
    if (hub.Platform.Sessions) page += "<p>Session source: " + Esc(hub.Platform.Sessions->SourceName()) + "</p>";
    page += "<h3>Config Settings from file : " + Esc(hub.ConfigJSONFilePath);
    std::error_code ec;
    if (fs::is_regular_file(hub.ConfigJSONFilePath, ec)) {
      page += "</h3><table><tr><th>Config File Lines</th></tr>";
      std::istringstream lines(ReadFileWholeOrThrow(hub.ConfigJSONFilePath));
      std::string line;
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        page += "<tr><td>" + Esc(line) + "</td></tr>";
      }
      page += "</table>";
    } else {
      page += "</h3><p>No config file found called: " + Esc(hub.ConfigJSONFilePath) + "</p>";
    }
    std::vector<std::string> files;
    if (!hub.RetryFolder.empty() && fs::is_directory(hub.RetryFolder, ec))
      for (const auto& f : fs::directory_iterator(hub.RetryFolder))
        if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    if (!files.empty()) {
      page += "<h3>Retry Folder Listing for folder: " + Esc(hub.RetryFolder) + "</h3><table><tr><th>Retry Files</th></tr>";
      for (const auto& f : files) page += "<tr><td>" + Esc(f) + "</td></tr>";
      page += "</table>";
    }
    page += "<h2>End of Report</h2>";
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("WebServiceCreateStatusResponse ") + "Exception" +
                                    " error raised, with message : " + e.what(),
                                etError, 1);
    page += std::string("Web Service Error: ") + Esc(e.what());
  }
  return page;
}

}  // namespace lmr
