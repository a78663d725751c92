#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LmrDateTimeEditorForm.h"
#include "LmrListPropertyEditorForm.h"
#include "LmrSQLPropertyEditorForm.h"

using namespace lmr;

namespace {

struct TListCase {
  const char* Name;
  const char* Items;
  const char* Candidates;
  std::vector<TListEditorRow> Rows;
  const char* OK;
};

std::string RowsText(const std::vector<TListEditorRow>& rows) {
  std::string s;
  for (const auto& r : rows) s += std::to_string(r.ID) + (r.Selected ? "+" : "-") + r.Item + " ";
  return s;
}

}  // namespace

TEST(ListPropertyEditor, RowsAndResult) {
  const TListCase cases[] = {
      {"union sorted ignoring case", "b;a", "A;c", {{1, true, "a"}, {2, true, "b"}, {3, false, "c"}}, "a;b"},
      {"own order without candidates", "b;a", "", {{1, true, "b"}, {2, true, "a"}}, "b;a"},
      {"empty without candidates", "", "", {{1, true, "<enter a item value>"}}, ""},
      {"empty with candidates", "", "x.exe;Y.exe", {{1, false, "x.exe"}, {2, false, "Y.exe"}}, ""},
      {"quoted field keeps its separator", "\"c;d\";e", "", {{1, true, "c;d"}, {2, true, "e"}}, "\"c;d\";e"},
      {"duplicates of the list dropped", "b;B;a", "", {{1, true, "b"}, {2, true, "B"}, {3, true, "a"}}, "b;B;a"},
  };
  for (const auto& c : cases) {
    TLmrListPropertyEditorForm form;
    ASSERT_TRUE(form.Initialise("ExeList", c.Items, ";", c.Candidates)) << c.Name;
    EXPECT_EQ(form.Caption, "Lmr List Property Editor for: ExeList") << c.Name;
    EXPECT_EQ(RowsText(form.Rows), RowsText(c.Rows)) << c.Name;
    form.btnOKClick();
    EXPECT_EQ(form.FSelectedListItems, c.OK) << c.Name;
  }
}

TEST(ListPropertyEditor, UntickedRowsAddedRowsCancelAndEmptyName) {
  TLmrListPropertyEditorForm form;
  ASSERT_TRUE(form.Initialise("URLList", "b;a", "", "A;c"));
  for (auto& r : form.Rows) r.Selected = false;
  form.btnOKClick();
  EXPECT_EQ(form.FSelectedListItems, "");

  form.Rows[2].Selected = true;                  // c
  form.Rows.push_back({4, true, "new.exe"});     // added by the user
  form.Rows.push_back({5, true, ""});            // added and left empty
  form.btnOKClick();
  EXPECT_EQ(form.FSelectedListItems, "c;new.exe");
  form.btnCancelClick();
  EXPECT_EQ(form.FSelectedListItems, "");

  TLmrListPropertyEditorForm unnamed;
  ASSERT_TRUE(unnamed.Initialise("", "b;a", ";", ""));
  EXPECT_TRUE(unnamed.Rows.empty());
  EXPECT_EQ(unnamed.Caption, "Lmr List Property Editor");

  TLmrListPropertyEditorForm comma;
  ASSERT_TRUE(comma.Initialise("L", "x,y", ",", ""));
  comma.btnOKClick();
  EXPECT_EQ(comma.FSelectedListItems, "x,y");
}

TEST(ListPropertyEditor, SplitAndJoin) {
  EXPECT_EQ(SplitListProperty("", ';'), std::vector<std::string>{});
  EXPECT_EQ(SplitListProperty("a;", ';'), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(SplitListProperty("a b; c", ';'), (std::vector<std::string>{"a b", " c"}));
  EXPECT_EQ(SplitListProperty("\"say \"\"hi\"\"\";x", ';'), (std::vector<std::string>{"say \"hi\"", "x"}));
  EXPECT_EQ(JoinListProperty({"say \"hi\"", "x;y", "z"}, ';'), "\"say \"\"hi\"\"\";\"x;y\";z");
}

TEST(DateTimeEditor, ValueOfTheStoredText) {
  const TDateTime now = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  const struct {
    const char* Text;
    const char* Picker;
  } cases[] = {
      {"2026-01-02T10:20:30.000Z", "2026-01-02T10:20:30"},
      {"2026-01-02T10:20:30Z", "2026-01-02T10:20:30"},
      {"2025-12-31 23:59:58", "2025-12-31T23:59:58"},
      {"2025-12-31", "2025-12-31T00:00:00"},
      {"46000", "2025-12-09T00:00:00"},  // a whole day number
      {"", "2026-03-04T05:06:07"},
      {"soon", "2026-03-04T05:06:07"},
      {"12.5", "2026-03-04T05:06:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimePickerText(DateTimeEditorValue(c.Text, now)), c.Picker) << c.Text;
}

TEST(DateTimeEditor, ConfirmedUnchangedStaysUnchangedEditedIsStoredAsShown) {
  const TDateTime now = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  TLmrDateTimeEditorForm form;
  form.Initialise("LastRun", "2026-01-02T10:20:30Z", now);
  EXPECT_EQ(form.Caption, "Lmr Date Time Editor for: LastRun");
  EXPECT_EQ(form.PickerText, "2026-01-02T10:20:30");
  EXPECT_EQ(form.FDateTimeInput, 0);
  form.btnOKClick("2026-01-02T10:20:30");
  EXPECT_EQ(form.ResultText, "2026-01-02T10:20:30Z");
  form.btnOKClick("2026-01-02T11:00");  // the picker leaves out zero seconds
  EXPECT_EQ(form.ResultText, "2026-01-02T11:00:00.000Z");
  EXPECT_EQ(DateTimePickerText(form.FDateTimeInput), "2026-01-02T11:00:00");
  form.btnOKClick("not a time");
  EXPECT_EQ(form.FDateTimeInput, 0);
  EXPECT_EQ(form.ResultText, "");
  EXPECT_FALSE(form.Error.empty());
  form.btnCancelClick();
  EXPECT_EQ(form.FDateTimeInput, 0);

  TLmrDateTimeEditorForm unnamed;
  unnamed.Initialise("", "46000", now);
  EXPECT_TRUE(unnamed.Closed);
}

TEST(SQLPropertyEditor, StatementWithoutSectionMarkers) {
  EXPECT_EQ(SQLTestStatement("<!--{{ select 1 }}-->"), " select 1 ");
  EXPECT_EQ(SQLTestStatement("<!--{{select a &lt; 2}}--><!-- x -->"), "select a < 2 x ");
}
