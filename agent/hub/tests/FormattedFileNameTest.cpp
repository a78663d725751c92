#include <gtest/gtest.h>

#include <cmath>

#include "FakeTimeZone.h"
#include "FormattedFileName.h"
#include "HubForwarder.h"
#include "LmrEvent.h"

namespace lmr {
namespace {

class FormattedFileNameTest : public ::testing::Test {
protected:
  void SetUp() override { SetDateConvSources(nullptr, &Zone); }
  void TearDown() override { SetDateConvSources(nullptr, nullptr); }
  platform::testing::TFakeTimeZone Zone{2 * 3600};
};

TEST_F(FormattedFileNameTest, ParsesIntoItsPartsAndFormatsBackToTheSameText) {
  const std::string text = "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-00-123-0456-Main.json";
  TFormattedFileName name(text);
  ASSERT_TRUE(name.FIsValid);
  EXPECT_EQ(name.FFileNamePrefix, "DataOutput");
  EXPECT_EQ(name.FDCAName, "LmrUP");
  EXPECT_EQ(name.FEventType, "ActiveTime");
  EXPECT_EQ(name.FPID, "0456");
  EXPECT_EQ(name.FFileNameSuffix, "Main");
  EXPECT_EQ(name.FFileType, "json");
  EXPECT_EQ(name.FOrginalFilePath, "");
  EXPECT_EQ(name.FCount, 1);
  EXPECT_DOUBLE_EQ(name.FFileTime, EncodeDateTime(2024, 3, 1, 12, 0, 0, 123));  // local, two hours ahead
  EXPECT_EQ(name.FormatFileNameWithDate(), text);
  EXPECT_EQ(name.FormatFileNameWithName(), "DataOutput-LmrUP-ActiveTime-noBody-0456-Main.json");

  TFormattedFileName path("/var/lib/retry/" + text);
  ASSERT_TRUE(path.FIsValid);
  EXPECT_EQ(path.FOrginalFilePath, "/var/lib/retry");
  EXPECT_EQ(path.FormatFileNameWithDate(), text);
}

TEST_F(FormattedFileNameTest, NamesOfTheWrongFormAreInvalid) {
  for (const char* text : {"Other-LmrUP-ActiveTime-2024-03-01-10-00-00-123-0456-Main.json",
                           "DataOutput-LmrUP-ActiveTime-2024-13-01-10-00-00-123-0456-Main.json",
                           "DataOutput-LmrUP-ActiveTime-2024-02-30-10-00-00-123-0456-Main.json",
                           "DataOutput-LmrUP-ActiveTime-2024-03-01-25-00-00-123-0456-Main.json", ""})
    EXPECT_FALSE(TFormattedFileName(text).FIsValid) << text;
}

TEST_F(FormattedFileNameTest, BuildsTheUTCStampAndKeepsEventFieldsToPlainNames) {
  TFormattedFileName name("DataOutput", EncodeDateTime(2024, 3, 1, 12, 0, 0, 123), "JSON", "ActiveTime", "LmrUP");
  EXPECT_EQ(name.FFileNameSuffix, "noSuffix");
  EXPECT_EQ(name.FFileNameBody, "noBody");
  const std::string pid = name.FPID;
  EXPECT_GE(pid.size(), 4u);
  EXPECT_EQ(name.FormatFileNameWithDate("Main"), "DataOutput-LmrUP-ActiveTime-2024-03-01-10-00-00-123-" + pid + "-Main.JSON");
  EXPECT_EQ(name.FormatFileNameWithName("Main", "Appended"), "DataOutput-LmrUP-ActiveTime-Appended-" + pid + "-Main.JSON");

  TFormattedFileName hostile("DataOutput", EncodeDateTime(2024, 3, 1), "JSON", "../../etc/x", "a\\b");
  const std::string built = hostile.FormatFileNameWithDate("Main");
  EXPECT_EQ(built.find('/'), std::string::npos);
  EXPECT_EQ(built.find('\\'), std::string::npos);
  EXPECT_EQ(built.substr(0, 28), "DataOutput-a_b-.._.._etc_x-2");
}

TEST(CutoffTest, ActiveTimeCutoffs) {
  struct TCase {
    const char* Type;
    float Low, High, Value;
    bool Passes;
  } cases[] = {
      {"ActiveTime", -1, -1, 0.0f, true},       {"ActiveTime", -1, -1, 100000.0f, true},
      {"ActiveTime", 2, -1, 1.99f, false},      {"ActiveTime", 2, -1, 2.0f, true},
      {"ActiveTime", -1, 600, 600.0f, true},    {"ActiveTime", -1, 600, 600.01f, false},
      {"ActiveTime", 2, 600, std::nanf(""), false}, {"ActiveTime", -1, 600, std::nanf(""), false},
      {"SessionStart", 2, 600, 0.5f, true},     {"ConfigChange", 2, 600, 9999.0f, true},
  };
  for (const auto& c : cases) {
    TLmrEvent e;
    e.FEventType = c.Type;
    e.FActiveTime = c.Value;
    EXPECT_EQ(CheckHighLowCutoffs(e, c.Low, c.High), c.Passes) << c.Type << " " << c.Low << " " << c.High << " " << c.Value;
  }
}

}  // namespace
}  // namespace lmr
