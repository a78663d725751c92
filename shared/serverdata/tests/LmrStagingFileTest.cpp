// The staging file as the intake writes it and the loader reads it: an event's values come back
// from the COPY lines exactly, whatever their texts, and reading in pieces gives what reading whole gives.
#include "LmrStagingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "LmrDateConvLib.h"
#include "LmrEvent.h"

using namespace lmr;

namespace {

// One COPY text-format line (without its "\n") split into values; an unescaped \N is NULL.
std::vector<std::optional<std::string>> DecodeCopyLine(std::string_view line) {
  std::vector<std::optional<std::string>> values;
  std::string value;
  bool isNull = false;
  for (size_t i = 0;; ++i) {
    if (i == line.size() || line[i] == '\t') {
      values.push_back(isNull ? std::nullopt : std::optional<std::string>(value));
      value.clear();
      isNull = false;
      if (i == line.size()) return values;
      continue;
    }
    if (line[i] != '\\') {
      value += line[i];
      continue;
    }
    const char next = ++i < line.size() ? line[i] : '\0';
    switch (next) {
      case 't': value += '\t'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case '\\': value += '\\'; break;
      case 'N': isNull = value.empty(); break;
      default: ADD_FAILURE() << "unexpected escape \\" << next; break;
    }
  }
}

size_t ColumnIndex(const std::string& name) {
  const auto& cols = StagingColumns();
  return static_cast<size_t>(std::find(cols.begin(), cols.end(), name) - cols.begin());
}

void SetBase(TLmrEvent& e, int n) {
  e.FEventType = "UXEvent";
  e.FEpochTimestamp = -1700000000000LL - n;
  e.FEventTime = EncodeDateTime(2024, 2, 29, 23, 59, 58, 0);
  e.FLocalEventTime = EncodeDateTime(2024, 3, 1, 0, 59, 58, 0);
  e.FTimeZoneBias = -60;
  e.FExePID = 4242 + n;
  e.FPortable = true;
  e.FActiveTime = 12.5f;
  e.FAppResponseTime = 0.25f;
  e.FUserSessionEpochStartTime = 1699999999999LL;
}

// The texts that need care on the way from an event to a row of the database.
const std::string kLong(100000, 'x');
const struct {
  const char* Name;
  std::string Text;
} kTexts[] = {
    {"empty", ""},
    {"quotes", "it's ''doubled'' and 'single'"},
    {"backslashes", "C:\\tmp\\ \\\\server\\share\\"},
    {"CR LF and tab", "line\r\nnext\rline\ttab\n"},
    {"row separators", ")\r\n, ('x',1)\r\n, ("},
    {"value separators", "a,b),(c"},
    {"COPY NULL marker", "\\N"},
    {"NULL word", "NULL"},
    {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC"},
    {"long", kLong + "'" + kLong},
};

TEST(StagingFileTest, EventValuesComeBackFromTheCopyLines) {
  const char* const kTextColumns[] = {"lfue_window_title", "lfue_window_class", "lfue_Lmr_user_session_id",
                                      "lfue_ru_longest_disk_queue_name", "lfue_hardware_config_hash"};
  std::vector<std::string> rows;
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    TLmrEvent e;
    SetBase(e, static_cast<int>(i));
    e.FWindowTitle = e.FWindowClass = e.FLmrUserSessionID = e.FRULongestDiskQueueName = e.FHardwareConfigHash =
        kTexts[i].Text;
    rows.push_back(StagingRow(e));
  }
  // The file as the intake builds it: the first line, then one appended line per row.
  std::string file = StagingFirstLine(rows[0]);
  for (size_t i = 1; i < rows.size(); ++i) file += StagingRowLine(rows[i]);
  EXPECT_EQ(file.rfind(StagingFirstLineFromRowLine(StagingRowLine(rows[0])), 0), 0u);

  TStagingParseResult parsed;
  ParseStagingFile(file, parsed);
  ASSERT_EQ(parsed.HeaderError, "");
  ASSERT_TRUE(parsed.Rejects.empty()) << parsed.Rejects[0].Reason;
  ASSERT_EQ(parsed.RowCount(), std::size(kTexts));
  const auto rowTexts = StagingRowTexts(file);
  ASSERT_EQ(rowTexts.size(), rows.size());
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    SCOPED_TRACE(kTexts[i].Name);
    EXPECT_EQ(rowTexts[i], rows[i]);
    const auto [from, length] = parsed.RowSources[i];
    EXPECT_EQ(file.substr(from, length), "(" + rows[i] + ")\r\n");
    const size_t start = i == 0 ? 0 : parsed.RowEnds[i - 1];
    const auto values = DecodeCopyLine(std::string_view(parsed.CopyData).substr(start, parsed.RowEnds[i] - start - 1));
    ASSERT_EQ(values.size(), 66u);
    for (const auto& v : values) ASSERT_TRUE(v.has_value()) << "no staging value is NULL";
    for (const char* column : kTextColumns) EXPECT_EQ(*values[ColumnIndex(column)], kTexts[i].Text) << column;
    EXPECT_EQ(*values[ColumnIndex("lfue_event_type")], "UXEvent");
    EXPECT_EQ(*values[ColumnIndex("lfue_epoch_timestamp")], std::to_string(-1700000000000LL - static_cast<int64_t>(i)));
    EXPECT_EQ(*values[ColumnIndex("lfue_event_time")], "2024-02-29 23:59:58");
    EXPECT_EQ(*values[ColumnIndex("lfue_local_event_time")], "2024-03-01 00:59:58");
    EXPECT_EQ(*values[ColumnIndex("lfue_time_zone_bias")], "-60");
    EXPECT_EQ(*values[ColumnIndex("lfue_portable")], "t");
    EXPECT_EQ(*values[ColumnIndex("lfue_exe_is_a_browser")], "f");
    EXPECT_EQ(*values[ColumnIndex("lfue_user_session_epoch_start_time")], "1699999999999");
    EXPECT_EQ(*values[ColumnIndex("lfue_exe_pid")], std::to_string(4242 + i));
    EXPECT_EQ(*values[ColumnIndex("lfue_active_time")], "12.50");
    EXPECT_EQ(*values[ColumnIndex("lfue_user_wait_time")], "0.25");
    EXPECT_EQ(*values[ColumnIndex("lfue_DXR")], "2.00");
    EXPECT_EQ(*values[ColumnIndex("lfue_ip_address")], "127.0.0.1");
  }
}

TEST(StagingFileTest, HeaderNamesTheColumnsInRowOrderAndTheRowCarriesTheirKeys) {
  const std::string& h = StagingInsertHeader();
  ASSERT_EQ(StagingColumns().size(), 66u);
  std::string expected = "INSERT INTO log_dex_events (";
  for (size_t i = 0; i < StagingColumns().size(); ++i) expected += (i ? ", " : "") + StagingColumns()[i];
  EXPECT_EQ(h, expected + ") VALUES ");
  // The row writer's header names the same values in the same order.
  TLmrEvent e;
  SetBase(e, 0);
  StagingRow(e);
  std::string keys;
  for (const char* c : {"EventType", "EpochTimestamp", "EventTime"})
    keys += std::string(keys.empty() ? "" : ",") + "'" + c + "'";
  EXPECT_EQ(e.FEventFieldsOnlyToCSVHeader.rfind(keys + ",", 0), 0u);
  EXPECT_EQ(e.FEventFieldsOnlyToCSVHeader.substr(e.FEventFieldsOnlyToCSVHeader.size() - 24),
            ",'PCoIPRoundTripLatency'");
  EXPECT_EQ(std::count(e.FEventFieldsOnlyToCSVHeader.begin(), e.FEventFieldsOnlyToCSVHeader.end(), ','), 65);
}

TEST(StagingFileTest, ReadingInPiecesGivesWhatReadingWholeGives) {
  std::string file;
  for (int i = 0; i < 40; ++i) {
    TLmrEvent e;
    SetBase(e, i);
    e.FWindowTitle = kTexts[i % std::size(kTexts)].Text.substr(0, 300);
    std::string row = StagingRow(e);
    if (i == 7) row.replace(row.find(",True,"), 6, ",Maybe,");  // refused by the parser
    file += i == 0 ? StagingFirstLine(row) : StagingRowLine(row);
  }
  file = "\xEF\xBB\xBF" + file;
  TStagingParseResult whole;
  ParseStagingFile(file, whole);
  ASSERT_EQ(whole.RowCount(), 39u);
  ASSERT_EQ(whole.Rejects.size(), 1u);
  for (size_t budget : {size_t{1}, size_t{700}, size_t{5000}, size_t{1} << 20}) {
    SCOPED_TRACE(budget);
    TStagingFileReader reader(file);
    ASSERT_EQ(reader.HeaderError(), "");
    std::string all;
    std::vector<std::pair<size_t, size_t>> sources;
    std::vector<TStagingReject> rejects;
    size_t rows = 0, pieces = 0;
    while (!reader.AtEnd()) {
      std::string piece;
      rows += reader.ReadRows(piece, budget, sources, rejects);
      all += piece;
      ++pieces;
    }
    EXPECT_EQ(all, whole.CopyData);
    EXPECT_EQ(rows, whole.RowCount());
    EXPECT_EQ(sources, whole.RowSources);
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].Reason, whole.Rejects[0].Reason);
    EXPECT_EQ(rejects[0].RowText, whole.Rejects[0].RowText);
    EXPECT_EQ(reader.Text(), std::string_view(file).substr(3));
    if (budget == 1) {
      EXPECT_GE(pieces, 39u);
    }
  }
  TStagingFileReader notStaging("INSERT INTO other_table VALUES (1)\r\n");
  EXPECT_EQ(notStaging.HeaderError(), "the file does not start with the staging INSERT header");
  EXPECT_TRUE(notStaging.AtEnd());
}

}  // namespace
