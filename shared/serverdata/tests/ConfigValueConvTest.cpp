#include <gtest/gtest.h>

#include "ConfigValueConv.h"
#include "LmrConfigDatabaseHandler.h"

using namespace lmr;
using namespace lmr::configvalue;

TEST(ConfigValueConv, IntegersFloatsAndBooleans) {
  struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
  };
  for (const IntCase& c : std::initializer_list<IntCase>{{"42", true, 42},
                                                         {" -7 ", true, -7},
                                                         {"+3", true, 3},
                                                         {"", false, 0},
                                                         {"4.5", false, 0},
                                                         {"12abc", false, 0},
                                                         {"2147483648", false, 0},
                                                         {"-2147483648", true, INT32_MIN}}) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt32(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  struct FloatCase {
    const char* text;
    bool ok;
    float value;
  };
  for (const FloatCase& c : std::initializer_list<FloatCase>{
           {"40", true, 40.0f}, {"12.5", true, 12.5f}, {"-0.25", true, -0.25f}, {"12,5", false, 0}, {"abc", false, 0}, {"", false, 0}}) {
    float v = 0;
    EXPECT_EQ(TryStrToSingle(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  struct BoolCase {
    const char* text;
    bool ok;
    bool value;
  };
  for (const BoolCase& c : std::initializer_list<BoolCase>{{"True", true, true},
                                                           {"FALSE", true, false},
                                                           {" true ", true, true},
                                                           {"0", true, false},
                                                           {"2", true, true},
                                                           {"-1", true, true},
                                                           {"yes", false, false},
                                                           {"", false, false}}) {
    bool v = false;
    EXPECT_EQ(TryStrToBool(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ConfigValueConv, DatePropertyValueFollowsTheReadingOrder) {
  const TDateTime d = EncodeDateTime(2024, 2, 15, 13, 45, 30);
  const TDateTime def = EncodeDateTime(2000, 1, 1);
  struct Case {
    const char* text;
    TDateTime def;
    TDateTime expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"2024-02-15T13:45:30.000Z", 0, d},
           {"2024-02-15T14:45:30+01:00", 0, d},  // read as UTC
           {"2024-02-15 13:45:30", 0, d},        // program date text, no T
           {"2024-02-15", 0, EncodeDateTime(2024, 2, 15)},
           {"45337", 0, 45337.0},  // day number
           {"not a date", 0, 0},
           {"", 0, 0},
           {"2024-02-15 13:45:30", def, def},  // no T with a default: not parsed
           {"2024-02-15T13:45:30Z", def, d},
           {"Tuesday", def, def}}) {
    EXPECT_NEAR(DatePropertyValue(c.text, c.def), c.expected, 1e-9) << c.text;
  }
  EXPECT_NEAR(DateTimeFromText("2024-02-15 13:45:30", def), d, 1e-9);
  EXPECT_NEAR(DateTimeFromText("", def), def, 1e-9);
}

TEST(ConfigValueConv, DateTextsRoundTrip) {
  const TDateTime d = EncodeDateTime(2023, 12, 31, 23, 59, 58, 250);
  EXPECT_EQ(FormatDateTimeText(d), "2023-12-31 23:59:58");
  EXPECT_EQ(DateTimeToTimestampText(d), "2023-12-31 23:59:58.250");
  EXPECT_NEAR(TimestampTextToDateTime("2023-12-31 23:59:58.25"), d, 1e-9);
  EXPECT_NEAR(TimestampTextToDateTime("2023-12-31 23:59:58.250123"), d, 1e-9);
  EXPECT_EQ(TimestampTextToDateTime(""), 0);
  EXPECT_EQ(TimestampTextToDateTime("2023-02-30 00:00:00"), 0);
}

TEST(LogonHash, Sha256OfEntryPasswordEntryOverUtf8) {
  const std::string id = "{0F8C3A2B-1D4E-4F60-9A7B-5C3D2E1F0A9B}";
  EXPECT_EQ(TLmrConfigDatabaseHandler::PasswordHash(id, "pw"),
            "a1f058ef2b31afdd4b6391aacdae459c47adbe8c0d66037328d21b99bbaed8c2");
  EXPECT_EQ(TLmrConfigDatabaseHandler::PasswordHash(id, "caf\xC3\xA9"),
            "b44a10c3d315dc7f9addf3d192cbc24e272acfe8f39b34bbb3e8eb93414b34f7");
  // Characters outside ASCII are not folded together.
  EXPECT_NE(TLmrConfigDatabaseHandler::PasswordHash(id, "caf\xC3\xA9"),
            TLmrConfigDatabaseHandler::PasswordHash(id, "caf\xC3\xA8"));
}
