#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Debug.h"
#include "SessionIDDisplay.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {
class TFakeUi final : public IDesktopUi {
public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  bool ConfirmYesNo(const std::string& text) override {
    Questions.push_back(text);
    return Answer;
  }
  void SetClipboardText(const std::string& text) override { Clipboard = text; }
  void Terminate(int exitCode) override { ExitCode = exitCode; }
  std::vector<std::string> Messages, Questions;
  std::string Clipboard;
  bool Answer = false;
  int ExitCode = -1;
};

class SessionIDDisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("lmr-sid-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FRoot);
    FFolders = {(FRoot / "common/Lumarel/Lmr/LmrSessionIDDisplay").string(),
                (FRoot / "local/Lumarel/Lmr/LmrSessionIDDisplay").string(),
                (FRoot / "local/Lumarel/Lmr/LmrUP").string()};
    DebugSettings().TraceOn = false;
  }
  void TearDown() override {
    fs::remove_all(FRoot);
    ResetDebugOutput();
  }
  void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path FRoot;
  TSessionIDFolders FFolders;
  TFakeUi FUi;
};
}  // namespace

TEST_F(SessionIDDisplayTest, NoFileMeansNothingToCopy) {
  TfrmSessionIDDisp form(FUi, FFolders);
  form.FormCreate();
  EXPECT_TRUE(fs::is_directory(FFolders.CommonDisplay));
  EXPECT_TRUE(fs::is_directory(FFolders.LocalDisplay));
  EXPECT_TRUE(fs::is_directory(FFolders.LocalLmrUP));
  EXPECT_EQ(form.SessionIDText(), "");
  EXPECT_EQ(form.IntroText(), TfrmSessionIDDisp::DesignIntroText);
  form.btnCopyLmrSessionIDToClipboardClick();
  ASSERT_EQ(FUi.Messages.size(), 1u);
  EXPECT_EQ(FUi.Messages[0], "Cannot find Lmr Session ID");
  EXPECT_EQ(FUi.Clipboard, "");
}

TEST_F(SessionIDDisplayTest, FileTextIsShownAndCopiedAsIs) {
  struct Case {
    std::string bytes, expected;
  } cases[] = {
      {"host|", "host|"},
      {"lmr.example|pc01#2#2024-03-01-08-00-00-000", "lmr.example|pc01#2#2024-03-01-08-00-00-000"},
      {"\xEF\xBB\xBFh\xC3\xA9|id", "h\xC3\xA9|id"},
      {std::string("\xFF\xFEh\0|\0", 6), "h|"},
  };
  for (const auto& c : cases) {
    Write(FFolders.LocalLmrUP + "/SessProps.txt", c.bytes);
    TFakeUi ui;
    TfrmSessionIDDisp form(ui, FFolders);
    form.FormCreate();
    EXPECT_EQ(form.SessionIDText(), c.expected);
    form.btnCopyLmrSessionIDToClipboardClick();
    EXPECT_EQ(ui.Clipboard, c.expected);
    EXPECT_TRUE(ui.Messages.empty());
  }
}

TEST_F(SessionIDDisplayTest, RichTextIntroReplacesDesignText) {
  Write(FFolders.CommonDisplay + "/LmrSessionIDDisplay.rtf",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0 Call the desk\\par Caf\\'e9 {\\b now}}");
  TfrmSessionIDDisp form(FUi, FFolders);
  form.FormCreate();
  EXPECT_EQ(form.IntroText(), "Call the desk\nCaf\xC3\xA9 now");
}

TEST_F(SessionIDDisplayTest, ExitAsksButCloseDoesNot) {
  TfrmSessionIDDisp form(FUi, FFolders);
  form.E2Click();
  ASSERT_EQ(FUi.Questions.size(), 1u);
  EXPECT_EQ(FUi.Questions[0], "Really exit Lmr Session ID Display?");
  EXPECT_EQ(FUi.ExitCode, -1);  // answered No
  FUi.Answer = true;
  form.E2Click();
  EXPECT_EQ(FUi.ExitCode, 0);
  TFakeUi other;
  TfrmSessionIDDisp form2(other, FFolders);
  form2.FormClose();
  EXPECT_TRUE(other.Questions.empty());
  EXPECT_EQ(other.ExitCode, 0);
}
