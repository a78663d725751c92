#include "LmrVariant.h"

#include "LmrLib.h"

#include <gtest/gtest.h>

using namespace lmr;
using V = TLmrVariant;

TEST(LmrVariant, AnsiText) {
  struct {
    V value;
    const char* text;
  } cases[] = {
      {V{}, ""},
      {V::Null(), ""},
      {V::FromSmallint(-12), "-12"},
      {V::FromInteger(2147483647), "2147483647"},
      {V::FromInt64(9000000000LL), "9000000000"},
      {V::FromDouble(1234.5), "1234.5"},
      {V::FromDouble(0.1 + 0.2), "0.3"},
      {V::FromSingle(1.1f), "1.1"},
      {V::FromCurrency(12.25), "12.25"},
      {V::FromDouble(1e20), "1E20"},
      {V::FromBoolean(true), "True"},
      {V::FromBoolean(false), "False"},
      {V::FromString("text"), "text"},
      {V::FromByte(65), "A"},
      {V::FromArray({V::FromInteger(1), V::FromString("b"), V::FromArray({V::FromBoolean(true)})}), "[1|b|[True]]"},
      {V::FromArray({}), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToAnsiText(c.value), c.text) << c.text;
  // dates use the program-wide separators
  const std::string d(1, LmrFormatSettings().DateSeparator), t(1, LmrFormatSettings().TimeSeparator);
  EXPECT_EQ(VariantToAnsiText(V::FromDate(EncodeDateTime(2024, 2, 15, 13, 45, 30))),
            "2024" + d + "02" + d + "15 13" + t + "45" + t + "30");
  EXPECT_EQ(VariantToAnsiText(V::FromDate(EncodeDateTime(2024, 2, 15))), "2024" + d + "02" + d + "15");
}

TEST(LmrVariant, BlankAndConversions) {
  EXPECT_TRUE(VarIsBlank(V{}));
  EXPECT_TRUE(VarIsBlank(V::Null()));
  EXPECT_TRUE(VarIsBlank(V::FromString("")));
  EXPECT_FALSE(VarIsBlank(V::FromString(" ")));
  EXPECT_FALSE(VarIsBlank(V::FromInteger(0)));

  EXPECT_EQ(VarToIntDef(V::FromString(" 42 "), -1), 42);
  EXPECT_EQ(VarToIntDef(V::FromString("4x"), -1), -1);
  EXPECT_EQ(VarToIntDef(V::FromDouble(3), -1), 3);
  EXPECT_EQ(VarToIntDef(V::FromDouble(3.5), -1), -1);
  EXPECT_EQ(VarToIntDef(V::Null(), 7), 7);
  EXPECT_EQ(VarToIntDef(V::FromInt64(9000000000LL), -1), -1);

  EXPECT_TRUE(VarToBoolDef(V::FromString(" TRUE "), false));
  EXPECT_FALSE(VarToBoolDef(V::FromString("false"), true));
  EXPECT_TRUE(VarToBoolDef(V::FromInteger(-1), false));
  EXPECT_FALSE(VarToBoolDef(V::FromString("0"), true));
  EXPECT_TRUE(VarToBoolDef(V::FromBoolean(true), false));
  EXPECT_TRUE(VarToBoolDef(V::FromString("yes"), true));
  EXPECT_FALSE(VarToBoolDef(V::Null(), false));

  const TDateTime def = 1.0;
  const TDateTime t = EncodeDateTime(2024, 2, 15, 13, 45, 30);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromDate(t), def), t);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromString("2024-02-15 13:45:30"), def), t);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromString("2024/02/15T13:45:30"), def), t);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromString("2024-02-15"), def), EncodeDateTime(2024, 2, 15));
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromString("2024-13-01"), def), def);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::FromString("soon"), def), def);
  EXPECT_DOUBLE_EQ(VarToDateTimeDef(V::Null(), def), def);
}
