#pragma once
// Least-squares trend over (x, y) points, in 32-bit floats like the plotted values.
#include <cstdint>
#include <map>
#include <string>

namespace lmr {

class TLmrTrendCalc {
public:
  void AddValues(const std::string& xLabel, float newY, float newX);
  // Slope and intercept by ordinary least squares; both 0 without points or without spread in x.
  void CalculateTrendParameters();
  float CalcYFromXForTrend(float x) const;

  double FXTotal = 0;
  double FYTotal = 0;
  int64_t FICount = 0;
  float FXAvg = 0;
  float FYAvg = 0;
  std::map<int64_t, float> FXValues;
  std::map<int64_t, float> FYValues;
  std::map<int64_t, std::string> FXLabels;
  float FM = 0;
  float FC = 0;
};

}  // namespace lmr
