#pragma once
// Values of variant type, as read from database fields, and their text forms.
#include <cstdint>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace lmr {

enum class TVarType { Empty, Null, Smallint, Integer, Int64, Single, Double, Currency, Date, Boolean, String, Byte, Array };

struct TLmrVariant {
  TVarType Type = TVarType::Empty;
  int64_t IntValue = 0;     // Smallint, Integer, Int64, Byte
  double FloatValue = 0;    // Single, Double, Currency, Date
  bool BoolValue = false;
  std::string StrValue;
  std::vector<TLmrVariant> Items;  // one-dimensional array

  static TLmrVariant Null();
  static TLmrVariant FromSmallint(int16_t v);
  static TLmrVariant FromInteger(int32_t v);
  static TLmrVariant FromInt64(int64_t v);
  static TLmrVariant FromSingle(float v);
  static TLmrVariant FromDouble(double v);
  static TLmrVariant FromCurrency(double v);
  static TLmrVariant FromDate(TDateTime v);
  static TLmrVariant FromBoolean(bool v);
  static TLmrVariant FromString(std::string v);
  static TLmrVariant FromByte(uint8_t v);
  static TLmrVariant FromArray(std::vector<TLmrVariant> items);
};

// Unassigned, null, or a string equal to the empty string.
bool VarIsBlank(const TLmrVariant& v);
int VarToIntDef(const TLmrVariant& v, int defaultValue);
bool VarToBoolDef(const TLmrVariant& v, bool defaultValue);
TDateTime VarToDateTimeDef(const TLmrVariant& v, TDateTime defaultValue);
// Decimal integers, floats in the program-wide format (up to 15 significant digits, "."), dates as
// date and time, Booleans "True"/"False", strings as they are, a byte as its character, an array
// as "[a|b|c]"; empty for other types.
std::string VariantToAnsiText(const TLmrVariant& v);
std::string VariantElementToAnsiText(const TLmrVariant& element);
std::string VariantArrayToAnsiText(const TLmrVariant& array);

}  // namespace lmr
