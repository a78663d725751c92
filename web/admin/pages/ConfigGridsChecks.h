#pragma once
// Checks of values typed into the configuration grids and the delete rules.
#include <cstdint>
#include <string>

#include "ConfigGridsColumns.h"

namespace lmr {

// Value of a server or endpoint property against its property type. Empty when accepted, else the
// refusal message (the cell then gets its original value back). acceptISO: date-time values may also
// be the ISO 8601 text written by the date-time editor.
std::string CheckPropertyValue(const std::string& propType, const std::string& value, bool endpoint,
                               bool acceptISO = false);
// The alert event count threshold: a decimal number once "%" signs are removed.
std::string CheckAlertEventCountThreshold(const std::string& value);

// Number conversions of the program-wide settings ("." decimal separator, no thousands separators).
bool IsInt64Text(const std::string& text);
bool IsDecimalText(const std::string& text);
// Date and time with "-" between year, month and day and ":" in the time of day.
bool IsDateTimeText(const std::string& text);

// Refusal text of a delete, empty when allowed. rowCount: rows the table holds.
std::string DeleteRefusal(const TConfigGrid& grid, int64_t rowCount, int64_t rowId);

constexpr const char* kNoRowSelected = "No row selected";
constexpr const char* kCannotDeleteAll =
    "Cannot delete all records. Use enable/disable field on the last record if necessary.";
constexpr const char* kCannotDeleteMain = "Cannot delete \"main\" or all records.";

}  // namespace lmr
