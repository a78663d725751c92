#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EventTypeInfoObject.h"
#include "HubStatusPage.h"

namespace lmr {
namespace {

namespace fs = std::filesystem;

class HubStatusPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("lmr_status_" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "retry");
    Hub.Locks = std::make_unique<THubLocks>();
    Hub.Config = std::make_unique<TLmrEndpointJSONConfig>(Folder.string());
    Hub.ConfigJSONFilePath = (Folder / "EndpointConfig.json").string();
    Hub.RetryFolder = (Folder / "retry").string();
    Hub.Banner = "Lmrhub 3.1";
  }
  void TearDown() override { fs::remove_all(Folder); }

  fs::path Folder;
  THubState Hub;
  TEventTypeInfoTable Stats;
  THubStatusPage Page{Stats};
};

TEST_F(HubStatusPageTest, SectionsWithoutConfigurationFileOrRetryFiles) {
  Hub.Config->FAgentDefaultState = upsSuspended;
  const std::string page = Page.WebServiceCreateStatusResponse(Hub, "");
  EXPECT_EQ(page.rfind("<style>table,th,td{border:1px solid black;}</style><h1>Lmr - Status Report - ", 0), 0u);
  EXPECT_NE(page.find(" (Created by: Lmrhub 3.1)</h1>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>ConfigChange</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td><td></td><td>0</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("Agent Default State: upsSuspended  - Only ActivatedGroups and ActivatedRegHive settings are in "
                      "effect for Activating users. <table>"),
            std::string::npos);
  const std::string tail = "<h3>Config Settings from file : " + Hub.ConfigJSONFilePath +
                           "</h3><p>No config file found called: " + Hub.ConfigJSONFilePath + "</p><h2>End of Report</h2>";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

TEST_F(HubStatusPageTest, ConfigurationLinesAndAgentRowsAreEscaped) {
  std::ofstream(Hub.ConfigJSONFilePath) << "{\r\n\"BrowserExesList\":\"<script>&\"\r\n}";
  Page.AgentTableRows = [](THubState&) { return std::string("<tr><td>row</td></tr>"); };
  const std::string page = Page.WebServiceCreateStatusResponse(Hub, "");
  EXPECT_NE(page.find("<table><tr><th>Config File Lines</th></tr><tr><td>{</td></tr><tr><td>&quot;BrowserExesList&quot;:"
                      "&quot;&lt;script&gt;&amp;&quot;</td></tr><tr><td>}</td></tr></table>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>ActivatedGroup</td></tr><tr><td>row</td></tr></table>"), std::string::npos);
}

}  // namespace
}  // namespace lmr
