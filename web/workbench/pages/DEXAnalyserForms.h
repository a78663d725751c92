#pragma once
// The event-range analyser and the computer analyser: one pass over the selected "ActiveTime"
// events, key statistics and the five DXR tables.
#include <nlohmann/json.hpp>
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

class TUniServerModule;
class TUniMainModule;

// Routes under /api/form/EventRangeAnalyser/ and /api/form/ComputerAnalyser/.
void RegisterEventRangeAnalyserRoutes(TUniServerModule& server);
void RegisterComputerAnalyserRoutes(TUniServerModule& server);

// View models of one analysis (events after start and at or before end / computer names LIKE
// "%" + match + "%"). Database errors reach the caller.
nlohmann::json AnalyseEventRange(TUniMainModule& module, const std::string& title, TDateTime start, TDateTime end);
nlohmann::json AnalyseComputer(TUniMainModule& module, const std::string& title, const std::string& match);

// "YYYY-MM-DDThh:mm:ss" of a picker value and back.
std::string PickerText(TDateTime value);

}  // namespace lmr
