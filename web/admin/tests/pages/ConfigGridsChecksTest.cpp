#include <gtest/gtest.h>

#include "ConfigGrids.h"
#include "ConfigGridsChecks.h"
#include "ConfigGridsColumns.h"

namespace lmr {
namespace {

struct TCheckCase {
  const char* Type;
  const char* Value;
  bool Endpoint;
  const char* Message;
};

TEST(ConfigGridsChecks, TypedPropertyValues) {
  const char* kBool = "Illegal boolean value. Reverting to original boolean value.";
  const char* kInt = "Illegal integer value. Reverting to original integer value.";
  const char* kDec = "Illegal decimal value. Reverting to original decimal value.";
  const char* kDate = "Illegal date and time value. Reverting to original date and time value.";
  const char* kChoice = "Illegal choice. Must be one of \"active\" or \"suspended\" . Reverting to original value.";
  const TCheckCase cases[] = {
      {"boolean", "TRUE", false, ""},
      {"Boolean", "false", false, ""},
      {"boolean", "yes", false, kBool},
      {"boolean", " true", false, kBool},
      {"integer", "42", false, ""},
      {"integer", "-9223372036854775808", false, ""},
      {"integer", "9223372036854775808", false, kInt},
      {"integer", "1.5", false, kInt},
      {"integer", "", false, kInt},
      {"decimal", "1.5", false, ""},
      {"decimal", "-2", false, ""},
      {"decimal", "1,5", false, kDec},
      {"decimal", "abc", false, kDec},
      {"datetime", "2026-12-17 10:20:30", false, ""},
      {"datetime", "2026-12-17", false, ""},
      {"datetime", "2026-02-30", false, kDate},
      {"datetime", "17/12/2026", false, kDate},
      {"datetime", "2026-12-17T10:20:30.000Z", false, kDate},
      {"stringchoice|active|suspended", "Active", true, ""},
      {"StringChoice|active|suspended", "SUSPENDED", true, ""},
      {"stringchoice|active|suspended", "paused", true, kChoice},
      {"stringchoice|active|suspended", "paused", false, ""},  // server properties have no choices
      {"ExeList", "anything;at all", false, ""},
      {"text", "free text", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckPropertyValue(c.Type, c.Value, c.Endpoint), c.Message) << c.Type << " " << c.Value;
  // The date-time editor's ISO text is accepted when a row is posted.
  EXPECT_EQ(CheckPropertyValue("datetime", "2026-12-17T10:20:30.000Z", false, true), "");
}

TEST(ConfigGridsChecks, AlertEventCountThreshold) {
  EXPECT_EQ(CheckAlertEventCountThreshold("12%"), "");
  EXPECT_EQ(CheckAlertEventCountThreshold(" 12.5 "), "");
  EXPECT_EQ(CheckAlertEventCountThreshold("%%7"), "");
  EXPECT_EQ(CheckAlertEventCountThreshold("12x"), "Illegal decimal value. Reverting to original decimal value.");
  EXPECT_EQ(CheckAlertEventCountThreshold("%"), "Illegal decimal value. Reverting to original decimal value.");
}

TEST(ConfigGridsChecks, DeleteRules) {
  const TConfigGrid& alerts = *FindConfigGrid("tabAlertConfig");
  const TConfigGrid& bulk = *FindConfigGrid("tabBulkExportConfig");
  EXPECT_EQ(DeleteRefusal(alerts, 1, 5),
            "Cannot delete all records. Use enable/disable field on the last record if necessary.");
  EXPECT_EQ(DeleteRefusal(alerts, 2, 5), "");
  EXPECT_EQ(DeleteRefusal(bulk, 3, 1), "Cannot delete \"main\" or all records.");
  EXPECT_EQ(DeleteRefusal(bulk, 1, 2), "Cannot delete \"main\" or all records.");
  EXPECT_EQ(DeleteRefusal(bulk, 3, 2), "");
}

TEST(ConfigGridsColumns, TabsCaptionsAndWidths) {
  std::vector<std::string> captions;
  for (const auto& g : ConfigGrids()) captions.push_back(g.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Alert Config.", "Summary Config.", "Recipient Config.",
                                                 "Report Config.", "Server Config.", "Endpoint Config.",
                                                 "Bulk Export Config."}));
  std::string caption;
  int width = -1;
  LocalizeText("CONFREPORT_REPORT_TEMPLATE_NAME", caption, width);
  EXPECT_EQ(caption, "Report Template");
  EXPECT_EQ(width, 300);
  LocalizeText("confacheck_alert_event_count_threshold", caption, width);
  EXPECT_EQ(caption, "Alert Event Count Threshold");
  EXPECT_EQ(width, 0);
  LocalizeText("confbexprop_data_type", caption, width);
  EXPECT_EQ(caption, "confbexprop_data_type");

  auto model = ConfigGridColumnsModel(*FindConfigGrid("tabServerConfig"));
  EXPECT_FALSE(model["canInsert"].get<bool>());
  EXPECT_FALSE(model["canDuplicate"].get<bool>());
  ASSERT_EQ(model["columns"].size(), 7u);
  EXPECT_TRUE(model["columns"][0]["hidden"].get<bool>());
  EXPECT_EQ(model["columns"][4]["caption"], "Property Value");
  EXPECT_FALSE(model["columns"][4]["readOnly"].get<bool>());
  EXPECT_TRUE(model["columns"][6]["readOnly"].get<bool>());
  auto alerts = ConfigGridColumnsModel(*FindConfigGrid("tabAlertConfig"));
  EXPECT_EQ(alerts["columns"][6]["pickList"],
            nlohmann::json({"minute", "hour", "day", "week", "month", "year"}));
  EXPECT_TRUE(alerts["columns"][6]["forcedPick"].get<bool>());
  EXPECT_EQ(alerts["navigatorHint"], "Tick=Save Cross=Cancel");
}

}  // namespace
}  // namespace lmr
