#include <gtest/gtest.h>

#include "LmrDateConvLib.h"
#include "ReplayExport.h"

using namespace lmr;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) out.push_back(text.substr(start, p - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return out;
}

TLogFilteredUXEvent Event(const std::string& path) {
  TLogFilteredUXEvent e;
  e.lfue_Event_Type = "ActiveTime";
  e.lfue_Epoch_Timestamp = 1708004730000;
  e.lfue_Event_Time = EncodeDateTime(2024, 2, 15, 13, 45, 30);
  e.lfue_Exe_Path = path;
  e.lfue_Window_Title = "Bob's file";
  e.lfue_Active_Time = 1.5f;
  return e;
}

}  // namespace

TEST(ReplayExportTest, CsvHasTheHeaderOnceAndALinePerEvent) {
  auto lines = Lines(UserSessionEventsToCSV({Event("C:\\a\\b.exe"), Event("\\\\srv\\x.exe")}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("\"lfue_epoch_timestamp\",\"lfue_time_zone_bias\",\"lfue_event_time\",", 0), 0u);
  EXPECT_NE(lines[0].find(",\"lfue_resource_bottleneck_count\","), std::string::npos);
  EXPECT_EQ(lines[0].find('\''), std::string::npos);
  EXPECT_EQ(lines[1].rfind("1708004730000,0,\"2024-02-15 13:45:30\",", 0), 0u);
  EXPECT_NE(lines[1].find("\"C:\\\\a\\\\b.exe\""), std::string::npos);   // builder doubling kept
  EXPECT_NE(lines[2].find("\"\\\\srv\\\\x.exe\""), std::string::npos);   // four backslashes become two
  EXPECT_NE(lines[1].find("\"Bob''s file\""), std::string::npos);
  EXPECT_EQ(Lines(UserSessionEventsToCSV({})).size(), 1u);
}

TEST(ReplayExportTest, SqlIsOneInsertPerEventWithPlainLiterals) {
  auto lines = Lines(UserSessionEventsToSQL({Event("C:\\a\\b.exe")}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("INSERT INTO public.log_dex_events (lfue_epoch_timestamp,lfue_time_zone_bias,", 0), 0u);
  EXPECT_NE(lines[0].find(") VALUES (1708004730000,0,'2024-02-15 13:45:30',"), std::string::npos);
  EXPECT_NE(lines[0].find(",'C:\\a\\b.exe',"), std::string::npos);
  EXPECT_NE(lines[0].find(",'Bob''s file',"), std::string::npos);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ");");
}

TEST(ReplayExportTest, FileNames) {
  EXPECT_EQ(UserSessionExportFileName("S-1", ".csv"), "Exported_Lmr_User_Session_S-1.csv");
  EXPECT_EQ(UserSessionExportFileName("../a/b\\c:d|e", ".sql.txt"), "Exported_Lmr_User_Session_.._a_b_c_d_e.sql.txt");
}
