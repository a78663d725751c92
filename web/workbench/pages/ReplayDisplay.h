#pragma once
// Drawing one event of the user-session replay: canvas coordinates of the window rectangle, the
// wire-frame and its labels, and the two name/value grids.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "LogFilteredUXEvent.h"

namespace lmr {

struct TWindowRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// "l:t:r:b|l:t:r:b": screen part first, window part second; a missing or non-numeric number is 0.
void ParseWindowRectText(const std::string& text, TWindowRect& screen, TWindowRect& window);

struct TCanvasRect {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// Window part scaled from the screen part's size to the canvas (half to even); all 0 for an empty screen.
TCanvasRect CalculateWindowCoordinatesOnCanvas(const std::string& rectText, int canvasWidth, int canvasHeight);

// DXR colours: dark green at most 5, orange up to 10, dark red above 10.
const char* DXRColour(double dxr);
constexpr const char* kColourDarkGreen = "#006400";
constexpr const char* kColourOrange = "#FF8C00";
constexpr const char* kColourDarkRed = "#8B0000";
constexpr const char* kColourMenuHighlight = "#0078D7";

// Icon of an executable: true with the file's bytes when found; called only for a named executable.
using TExeIconLookup = std::function<bool(const TLogFilteredUXEvent& event, std::string& iconBytes)>;

// The display of one "ActiveTime" event: record count, headers, grids, rectangle, labels and icon.
// Errors of the Part's checks are logged; the grids are filled either way.
nlohmann::json ProcessDequeuedLogFilteredUXEvent(const TLogFilteredUXEvent& event, int rowNumber, int rowCount,
                                                 int canvasWidth, int canvasHeight, const TExeIconLookup& icons);

// The cleared display: "No records to display", blank values.
nlohmann::json ClearedReplayDisplay();

}  // namespace lmr
