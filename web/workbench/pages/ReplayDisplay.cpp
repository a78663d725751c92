#include "ReplayDisplay.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Debug.h"
#include "LmrDateConvLib.h"
#include "LmrLib.h"

namespace lmr {

using nlohmann::json;

namespace {

int NumberOrZero(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return 0;
  return static_cast<int>(v);
}

void ParsePart(const std::string& part, TWindowRect& r) {
  int* fields[4] = {&r.Left, &r.Top, &r.Right, &r.Bottom};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t colon = part.find(':', start);
    std::string piece = start <= part.size() ? part.substr(start, colon == std::string::npos ? std::string::npos
                                                                                               : colon - start)
                                             : std::string();
    *fields[i] = NumberOrZero(piece);
    if (colon == std::string::npos) {
      for (int j = i + 1; j < 4; ++j) *fields[j] = 0;
      return;
    }
    start = colon + 1;
  }
}

int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

std::string Base64(const std::string& data) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += tbl[(n >> 18) & 63];
    out += tbl[(n >> 12) & 63];
    out += tbl[(n >> 6) & 63];
    out += tbl[n & 63];
  }
  if (i < data.size()) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += tbl[(n >> 18) & 63];
    out += tbl[(n >> 12) & 63];
    out += i + 1 < data.size() ? tbl[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A name/value grid of 20 rows: [name, value, name colour, value colour] ("" = plain cell).
struct TNVPGrid {
  std::vector<std::array<std::string, 4>> Rows = std::vector<std::array<std::string, 4>>(20);
  void Set(int row, const std::string& name, const std::string& value, const std::string& valueColour = "") {
    Rows[row] = {name, value, "", valueColour};
  }
  void Header(int row, const std::string& name, const std::string& value) {
    Rows[row] = {name, value, kColourMenuHighlight, kColourMenuHighlight};
  }
  json ToJson(const char* nameTitle, const char* valueTitle) const {
    json rows = json::array();
    for (const auto& r : Rows) rows.push_back(json{{"name", r[0]}, {"value", r[1]}, {"nameColour", r[2]}, {"valueColour", r[3]}});
    return json{{"titles", {nameTitle, valueTitle}}, {"rows", rows}};
  }
};

const char* kLeftNames[] = {"Active Time", "User Wait Time", "App Resp Time", "Cursor Wait Time",
                            "Window Not Resp. Time", "Logon Delay Time", "Event DXR"};
const char* kBottleneckNames[] = {"CPU Bottleneck", "RAM Bottleneck", "Disk Bottleneck", "Net Bottleneck"};
const char* kRightWindowNames[] = {"Window Top", "Window Left", "Window Bottom", "Window Right"};
const char* kRTTNames[] = {"Citrix Latency Last", "Citrix Latency Avg", "Citrix Latency StdDev", "RDP Current TCP",
                           "RDP Current UDP", "RDP TCP Bandwidth", "RDP UDP Bandwidth", "PCOIP RTT Latency"};

// Colours of the window position values against the current screen size.
std::string TopLeftColour(int v, int size) {
  if (v > size || v < -size) return kColourDarkRed;
  if (v < 0) return kColourOrange;
  return kColourDarkGreen;
}
std::string BottomRightColour(int v, int size) {
  if (v < 0 || v > 2 * size) return kColourDarkRed;
  if (v > size) return kColourOrange;
  return kColourDarkGreen;
}

void FillGrids(const TLogFilteredUXEvent& e, const TWindowRect& screen, const TWindowRect& window, TNVPGrid& left,
               TNVPGrid& right) {
  const float times[] = {e.lfue_Active_Time,   e.lfue_User_Wait_Time,
                         e.lfue_App_Response_Time, e.lfue_Cursor_Wait_Time,
                         e.lfue_Window_Not_Responding_Time, e.lfue_Logon_Delay_Time, e.lfue_DXR};
  for (int i = 0; i < 7; ++i) left.Set(i, kLeftNames[i], FloatToStrTwoDecimals(times[i]));
  left.Rows[6][3] = DXRColour(e.lfue_DXR);
  left.Header(8, "Bottleneck Name", "Value");
  const bool flags[] = {e.lfue_CPU_Bottleneck_Detected, e.lfue_RAM_Bottleneck_Detected,
                        e.lfue_DISK_Bottleneck_Detected, e.lfue_NET_Bottleneck_Detected};
  for (int i = 0; i < 4; ++i)
    left.Set(9 + i, kBottleneckNames[i], flags[i] ? "True" : "False", flags[i] ? kColourDarkRed : kColourDarkGreen);
  left.Header(14, "User Property", "Value");
  left.Set(15, "User Domain", e.lfue_User_Domain_Name);
  left.Set(16, "Username", e.lfue_Username);

  const int height = screen.Bottom, width = screen.Right;
  right.Set(0, "Screen Height", std::to_string(height));
  right.Set(1, "Screen Width", std::to_string(width));
  right.Set(2, kRightWindowNames[0], std::to_string(window.Top), TopLeftColour(window.Top, height));
  right.Set(3, kRightWindowNames[1], std::to_string(window.Left), TopLeftColour(window.Left, width));
  right.Set(4, kRightWindowNames[2], std::to_string(window.Bottom), BottomRightColour(window.Bottom, height));
  right.Set(5, kRightWindowNames[3], std::to_string(window.Right), BottomRightColour(window.Right, width));
  right.Header(7, "RTT Metric", "Value");
  const float rtt[] = {e.lfue_rtt_Citrix_Latency_Last_Recorded, e.lfue_rtt_Citrix_Latency_Avg,
                       e.lfue_rtt_Citrix_Latency_StdDev,        e.lfue_rdp_current_TCP_RTT,
                       e.lfue_rdp_current_UDP_RTT,              e.lfue_rdp_current_TCP_Bandwidth,
                       e.lfue_rdp_current_UDP_Bandwidth,        e.lfue_PCOIP_Round_Trip_Latency};
  for (int i = 0; i < 8; ++i) right.Set(8 + i, kRTTNames[i], FloatToStrTwoDecimals(rtt[i]));
}

std::string Printf(const char* format, int a, int b, int c = 0, int d = 0, int e = 0, int f = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b, c, d, e, f);
  return buf;
}

}  // namespace

void ParseWindowRectText(const std::string& text, TWindowRect& screen, TWindowRect& window) {
  size_t bar = text.find('|');
  ParsePart(text.substr(0, bar), screen);
  if (bar == std::string::npos)
    window = TWindowRect{};
  else
    ParsePart(text.substr(bar + 1, text.find('|', bar + 1) - bar - 1), window);
}

TCanvasRect CalculateWindowCoordinatesOnCanvas(const std::string& rectText, int canvasWidth, int canvasHeight) {
  TWindowRect screen, window;
  ParseWindowRectText(rectText, screen, window);
  const float width = static_cast<float>(screen.Right - screen.Left);
  const float height = static_cast<float>(screen.Bottom - screen.Top);
  TCanvasRect r;
  if (width > 0 && height > 0) {
    const float cw = static_cast<float>(canvasWidth), ch = static_cast<float>(canvasHeight);
    r.X1 = RoundHalfEven(cw * static_cast<float>(window.Left) / width);
    r.Y1 = RoundHalfEven(ch * static_cast<float>(window.Top) / height);
    r.X2 = RoundHalfEven(cw * static_cast<float>(window.Right) / width);
    r.Y2 = RoundHalfEven(ch * static_cast<float>(window.Bottom) / height);
  }
  return r;
}

const char* DXRColour(double dxr) {
  if (dxr > 10) return kColourDarkRed;
  if (dxr > 5) return kColourOrange;
  return kColourDarkGreen;
}

json ClearedReplayDisplay() {
  TNVPGrid left, right;
  TWindowRect none;
  FillGrids(TLogFilteredUXEvent{}, none, none, left, right);
  for (auto* g : {&left, &right})
    for (auto& row : g->Rows) {
      row[1] = " ";
      if (row[2].empty()) row[3] = "";
    }
  return json{{"recordCount", ""},     {"header1", "No records to display"},
              {"header2", ""},         {"left", left.ToJson("Lmr Metric Name", " Value")},
              {"right", right.ToJson("Prop Name", " Value")}, {"rect", nullptr}, {"texts", json::array()},
              {"icon", nullptr},       {"cleared", true}};
}

json ProcessDequeuedLogFilteredUXEvent(const TLogFilteredUXEvent& event, int rowNumber, int rowCount,
                                       int canvasWidth, int canvasHeight, const TExeIconLookup& icons) {
  json d = ClearedReplayDisplay();
  d["cleared"] = false;
  try {
    d["recordCount"] = std::to_string(rowNumber) + " / " + std::to_string(rowCount);
    std::string header1 = "Event Time: " + ConvDateTimeToISO8601(event.lfue_Local_Event_Time);
    if (!event.lfue_Window_Title.empty()) header1 += " Tile: " + event.lfue_Window_Title;
    d["header1"] = header1;
    d["header2"] = event.lfue_URL.empty() ? "" : "URL: " + event.lfue_URL;
    const TCanvasRect r = CalculateWindowCoordinatesOnCanvas(event.lfue_Window_Rect, canvasWidth, canvasHeight);
    TWindowRect screen, window;
    ParseWindowRectText(event.lfue_Window_Rect, screen, window);
    TNVPGrid left, right;
    FillGrids(event, screen, window, left, right);
    d["left"] = left.ToJson("Lmr Metric Name", " Value");
    d["right"] = right.ToJson("Prop Name", " Value");
    const int csh = screen.Bottom, csw = screen.Right;
    if (csh < 1 || csw < 1) {
      WriteErrorOrDiagnosticEntry("TLmrUserSessionReplayForm.ProcessDequeuedLogFilteredUXEvent Error: Illegal screen size: " +
                                      Printf("CSH=%d CSW=%d ", csh, csw),
                                  etError, 1);
      d["error"] = "Illegal screen size";
      return d;
    }
    if (r.X1 >= r.X2 || r.Y1 >= r.Y2) {
      WriteErrorOrDiagnosticEntry("TLmrUserSessionReplayForm.ProcessDequeuedLogFilteredUXEvent Error: Illegal rectangle: " +
                                      Printf("CSH=%d CSW=%d wx1=%d wy1=%d wx2=%d wy2=%d", csh, csw, r.X1, r.Y1, r.X2, r.Y2),
                                  etError, 1);
      d["error"] = "Illegal rectangle";
      return d;
    }
    d["rect"] = json{{"x1", r.X1}, {"y1", r.Y1}, {"x2", r.X2}, {"y2", r.Y2}, {"colour", DXRColour(event.lfue_DXR)}};
    d["texts"] = json::array({json{{"text", "Exe: " + event.lfue_Exe_Name}, {"x", r.X1 + 10}, {"y", r.Y1 + 10}},
                              json{{"text", "Class: " + event.lfue_Window_Class}, {"x", r.X1 + 10}, {"y", r.Y1 + 40}},
                              json{{"text", "URL: " + event.lfue_URL_root}, {"x", r.X1 + 10}, {"y", r.Y1 + 70}},
                              json{{"text", "Icon: "}, {"x", r.X1 + 10}, {"y", r.Y1 + 100}}});
    if (!event.lfue_Exe_Name.empty() && icons) {
      std::string bytes;
      if (icons(event, bytes))
        d["icon"] = json{{"data", "data:image/x-icon;base64," + Base64(bytes)}, {"x", r.X1 + 60}, {"y", r.Y1 + 105},
                         {"width", 32}, {"height", 32}};
    }
  } catch (const std::exception& e) {
    ReportException("TLmrUserSessionReplayForm.ProcessDequeuedLogFilteredUXEvent", e);
  }
  return d;
}

}  // namespace lmr
