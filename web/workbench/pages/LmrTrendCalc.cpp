#include "LmrTrendCalc.h"

#include <stdexcept>

#include "Debug.h"

namespace lmr {

void TLmrTrendCalc::AddValues(const std::string& xLabel, float newY, float newX) {
  FXTotal += newX;
  FYTotal += newY;
  FICount += 1;
  FXValues[FICount] = newX;
  FYValues[FICount] = newY;
  FXLabels[FICount] = xLabel;
  FXAvg = static_cast<float>(FXTotal / static_cast<double>(FICount));
  FYAvg = static_cast<float>(FYTotal / static_cast<double>(FICount));
}

void TLmrTrendCalc::CalculateTrendParameters() {
  FM = 0;
  FC = 0;
  if (FICount == 0) return;
  try {
    float sxy = 0;
    float sxx = 0;
    for (int64_t n = 1; n <= FICount; ++n) {
      const float dx = FXValues.at(n) - FXAvg;
      const float dy = FYValues.at(n) - FYAvg;
      sxy += dx * dy;
      sxx += dx * dx;
    }
    const float m = sxx != 0 ? sxy / sxx : 0.0f;
    FM = m;
    FC = FYAvg - m * FXAvg;
  } catch (const std::exception& e) {
    FM = 0;
    FC = 0;
    ReportException("CalculateTrendParameters", e);
  }
}

float TLmrTrendCalc::CalcYFromXForTrend(float x) const { return x * FM + FC; }

}  // namespace lmr
