#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "LmrNumberParse.h"

using namespace lmr;

namespace {

TEST(NumberParseTest, IntegersAreTakenWholeAndWithinRange) {
  struct {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {{"42", 42},
               {"-7", -7},
               {"  12", 12},   // leading white space, as std::stoll takes it
               {"+5", 5},      // a plus sign, likewise
               {"", std::nullopt},
               {"   ", std::nullopt},
               {"12 ", std::nullopt},  // nothing may follow
               {"12px", std::nullopt},
               {"0x10", std::nullopt},
               {"+-3", std::nullopt},
               {"--3", std::nullopt},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", std::nullopt},
               {"-9223372036854775809", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseNumber<int64_t>(c.text), c.value) << "'" << c.text << "'";
  // The range is the type's own.
  EXPECT_EQ(ParseNumber<int32_t>("2147483647"), INT32_MAX);
  EXPECT_EQ(ParseNumber<int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(ParseNumberOr<int32_t>("-2147483649", -1), -1);
  EXPECT_EQ(ParseNumberOr<int32_t>("oops", 17), 17);
}

TEST(NumberParseTest, LeadingModeIgnoresWhatFollowsTheNumber) {
  EXPECT_EQ(ParseNumberOr<int>("120|x", 0, TNumberText::Leading), 120);
  EXPECT_EQ(ParseNumberOr<int>(" 80px", 0, TNumberText::Leading), 80);
  EXPECT_EQ(ParseNumberOr<int>("px80", 0, TNumberText::Leading), 0);
  EXPECT_EQ(ParseNumberOr<int>("", 0, TNumberText::Leading), 0);
  EXPECT_EQ(ParseNumberOr<int>("99999999999", -1, TNumberText::Leading), -1);
}

TEST(NumberParseTest, DecimalNumbers) {
  EXPECT_EQ(ParseNumber<double>("1.5"), 1.5);
  EXPECT_EQ(ParseNumber<double>("-2e3"), -2000.0);
  EXPECT_EQ(ParseNumber<double>(" 0"), 0.0);
  EXPECT_EQ(ParseNumber<double>("1,5"), std::nullopt);
  EXPECT_EQ(ParseNumber<double>("1e999"), std::nullopt);
  EXPECT_EQ(ParseNumber<double>("true"), std::nullopt);
  ASSERT_TRUE(ParseNumber<double>("inf"));
  EXPECT_TRUE(std::isinf(*ParseNumber<double>("inf")));
}

}  // namespace
