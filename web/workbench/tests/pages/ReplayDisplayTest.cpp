#include <gtest/gtest.h>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"
#include "ReplayDisplay.h"

using namespace lmr;
using nlohmann::json;

namespace {

class ReplayDisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
  }
  void TearDown() override { ResetDebugOutput(); }
  int Logged(int type, const std::string& text) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) ++n;
    return n;
  }
  static TLogFilteredUXEvent Event(const std::string& rect, float dxr) {
    TLogFilteredUXEvent e;
    e.lfue_Event_Type = "ActiveTime";
    e.lfue_Window_Rect = rect;
    e.lfue_DXR = dxr;
    e.lfue_Active_Time = 10;
    e.lfue_User_Wait_Time = 1.234f;
    e.lfue_Exe_Name = "winword.exe";
    e.lfue_Exe_Path = "C:\\Office\\winword.exe";
    e.lfue_Computer_Name = "PC-01";
    e.lfue_Window_Class = "OpusApp";
    e.lfue_URL_root = "";
    e.lfue_Window_Title = "Report.docx";
    e.lfue_Local_Event_Time = EncodeDateTime(2024, 2, 15, 13, 45, 30);
    e.lfue_RAM_Bottleneck_Detected = true;
    e.lfue_Username = "anna";
    return e;
  }
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

}  // namespace

TEST(ReplayCanvasTest, WindowRectangleScalesToTheCanvas) {
  struct {
    const char* rect;
    int w, h;
    TCanvasRect want;
  } cases[] = {
      {"0:0:1920:1080|480:270:1440:810", 400, 225, {100, 56, 300, 169}},  // 56.25 -> 56, 168.75 -> 169
      {"0:0:1920:1080|0:0:1920:1080", 400, 225, {0, 0, 400, 225}},         // maximised fills the canvas
      {"0:0:0:0", 400, 225, {0, 0, 0, 0}},                                  // no screen size
      {"0:0:1920:1080", 400, 225, {0, 0, 0, 0}},                            // no window part
      {"0:0:1920:x|0:0:10:10", 400, 225, {0, 0, 0, 0}},                     // non-numeric height is 0
      {"0:0:800:600|-8:-8:808:608", 800, 600, {-8, -8, 808, 608}},          // not shifted or clipped
      {"100:0:1100:1000|100:0:600:500", 1000, 1000, {100, 0, 600, 500}},    // screen left not subtracted
      {"0:0:1920:1080|1:1:3:3", 400, 225, {0, 0, 1, 1}},                    // 0.625 -> 1, 0.2083 -> 0
  };
  for (const auto& c : cases) {
    const TCanvasRect r = CalculateWindowCoordinatesOnCanvas(c.rect, c.w, c.h);
    EXPECT_EQ((std::vector<int>{r.X1, r.Y1, r.X2, r.Y2}),
              (std::vector<int>{c.want.X1, c.want.Y1, c.want.X2, c.want.Y2}))
        << c.rect;
  }
}

TEST(ReplayCanvasTest, DXRColours) {
  EXPECT_STREQ(DXRColour(5.0), "#006400");
  EXPECT_STREQ(DXRColour(5.01), "#FF8C00");
  EXPECT_STREQ(DXRColour(10.0), "#FF8C00");
  EXPECT_STREQ(DXRColour(10.01), "#8B0000");
}

TEST_F(ReplayDisplayTest, DrawsTheWireFrameLabelsIconAndGrids) {
  int lookups = 0;
  auto icons = [&](const TLogFilteredUXEvent& e, std::string& bytes) {
    ++lookups;
    EXPECT_EQ(e.lfue_Exe_Name, "winword.exe");
    bytes = "abc";
    return true;
  };
  json d = ProcessDequeuedLogFilteredUXEvent(Event("0:0:1920:1080|480:270:1440:810", 12.5f), 2, 3, 400, 225, icons);
  EXPECT_EQ(d["recordCount"], "2 / 3");
  EXPECT_EQ(d["header1"], "Event Time: 2024-02-15T13:45:30.000Z Tile: Report.docx");
  EXPECT_EQ(d["header2"], "");
  EXPECT_EQ(d["rect"], (json{{"x1", 100}, {"y1", 56}, {"x2", 300}, {"y2", 169}, {"colour", "#8B0000"}}));
  ASSERT_EQ(d["texts"].size(), 4u);
  EXPECT_EQ(d["texts"][0], (json{{"text", "Exe: winword.exe"}, {"x", 110}, {"y", 66}}));
  EXPECT_EQ(d["texts"][1], (json{{"text", "Class: OpusApp"}, {"x", 110}, {"y", 96}}));
  EXPECT_EQ(d["texts"][2], (json{{"text", "URL: "}, {"x", 110}, {"y", 126}}));
  EXPECT_EQ(d["texts"][3], (json{{"text", "Icon: "}, {"x", 110}, {"y", 156}}));
  EXPECT_EQ(d["icon"]["data"], "data:image/x-icon;base64,YWJj");
  EXPECT_EQ(d["icon"]["x"], 160);
  EXPECT_EQ(d["icon"]["y"], 161);
  EXPECT_EQ(lookups, 1);

  const json& left = d["left"]["rows"];
  EXPECT_EQ(d["left"]["titles"], (json{"Lmr Metric Name", " Value"}));
  EXPECT_EQ(left[0]["name"], "Active Time");
  EXPECT_EQ(left[0]["value"], "10.00");
  EXPECT_EQ(left[1]["value"], "1.23");
  EXPECT_EQ(left[6]["name"], "Event DXR");
  EXPECT_EQ(left[6]["value"], "12.50");
  EXPECT_EQ(left[6]["valueColour"], "#8B0000");
  EXPECT_EQ(left[8]["name"], "Bottleneck Name");
  EXPECT_EQ(left[8]["nameColour"], "#0078D7");
  EXPECT_EQ(left[9]["value"], "False");
  EXPECT_EQ(left[9]["valueColour"], "#006400");
  EXPECT_EQ(left[10]["name"], "RAM Bottleneck");
  EXPECT_EQ(left[10]["value"], "True");
  EXPECT_EQ(left[10]["valueColour"], "#8B0000");
  EXPECT_EQ(left[16]["value"], "anna");

  const json& right = d["right"]["rows"];
  EXPECT_EQ(d["right"]["titles"], (json{"Prop Name", " Value"}));
  EXPECT_EQ(right[0]["name"], "Screen Height");
  EXPECT_EQ(right[0]["value"], "1080");
  EXPECT_EQ(right[1]["value"], "1920");
  EXPECT_EQ(right[2]["name"], "Window Top");
  EXPECT_EQ(right[2]["value"], "270");
  EXPECT_EQ(right[5]["name"], "Window Right");
  EXPECT_EQ(right[5]["value"], "1440");
  EXPECT_EQ(right[7]["name"], "RTT Metric");
  EXPECT_EQ(right[15]["name"], "PCOIP RTT Latency");
  EXPECT_EQ(right[15]["value"], "0.00");
}

TEST_F(ReplayDisplayTest, WindowPositionColours) {
  // Screen 1000 x 500: top -5 orange, left 2500 red, bottom 600 orange, right -1 red.
  json d = ProcessDequeuedLogFilteredUXEvent(Event("0:0:1000:500|2500:-5:-1:600", 1), 1, 1, 400, 225, nullptr);
  const json& right = d["right"]["rows"];
  EXPECT_EQ(right[2]["valueColour"], "#FF8C00");
  EXPECT_EQ(right[3]["valueColour"], "#8B0000");
  EXPECT_EQ(right[4]["valueColour"], "#FF8C00");
  EXPECT_EQ(right[5]["valueColour"], "#8B0000");
  d = ProcessDequeuedLogFilteredUXEvent(Event("0:0:1000:500|10:-600:900:1100", 1), 1, 1, 400, 225, nullptr);
  EXPECT_EQ(d["right"]["rows"][2]["valueColour"], "#8B0000");  // below minus the screen height
  EXPECT_EQ(d["right"]["rows"][3]["valueColour"], "#006400");
  EXPECT_EQ(d["right"]["rows"][4]["valueColour"], "#8B0000");  // beyond twice the screen height
  EXPECT_EQ(d["right"]["rows"][5]["valueColour"], "#006400");
}

TEST_F(ReplayDisplayTest, IllegalScreenSizeAndRectangleAreLoggedAndNothingIsDrawn) {
  int lookups = 0;
  auto icons = [&](const TLogFilteredUXEvent&, std::string&) { return ++lookups, false; };
  json d = ProcessDequeuedLogFilteredUXEvent(Event("0:0:0:0", 3), 1, 1, 400, 225, icons);
  EXPECT_TRUE(d["rect"].is_null());
  EXPECT_EQ(d["left"]["rows"][6]["value"], "3.00");  // grids still filled
  EXPECT_EQ(Logged(etError, "TLmrUserSessionReplayForm.ProcessDequeuedLogFilteredUXEvent Error: Illegal screen size: "
                            "CSH=0 CSW=0 "),
            1);

  d = ProcessDequeuedLogFilteredUXEvent(Event("0:0:1920:1080|500:100:500:800", 3), 1, 1, 400, 225, icons);
  EXPECT_TRUE(d["rect"].is_null());
  EXPECT_EQ(d["right"]["rows"][3]["value"], "500");
  EXPECT_EQ(Logged(etError, "TLmrUserSessionReplayForm.ProcessDequeuedLogFilteredUXEvent Error: Illegal rectangle: "
                            "CSH=1080 CSW=1920 wx1=104 wy1=21 wx2=104 wy2=167"),
            1);
  EXPECT_EQ(lookups, 0);
}

TEST(ReplayCanvasTest, ClearedDisplay) {
  json d = ClearedReplayDisplay();
  EXPECT_EQ(d["header1"], "No records to display");
  EXPECT_EQ(d["recordCount"], "");
  EXPECT_TRUE(d["rect"].is_null());
  for (const auto* grid : {&d["left"], &d["right"]})
    for (const auto& row : (*grid)["rows"]) EXPECT_EQ(row["value"], " ");
}
