#pragma once
#include <string>
#include <vector>

#include "RemoteSessionCounters.h"

namespace lmr::platform::testing {

// Rows set by the test; a non-empty F...Error makes that query fail with the text.
class TFakeRemoteSessionCounters final : public IRemoteSessionCounters {
public:
  bool RemoteFxRows(std::vector<TRemoteFxRow>& rows, std::string& error) const override {
    return Give(FRemoteFx, FRemoteFxError, rows, error);
  }
  bool IcaSessionRows(std::vector<TIcaSessionRow>& rows, std::string& error) const override {
    return Give(FIca, FIcaError, rows, error);
  }
  bool PcoipSessionRows(std::vector<TPcoipSessionRow>& rows, std::string& error) const override {
    return Give(FPcoip, FPcoipError, rows, error);
  }

  std::vector<TRemoteFxRow> FRemoteFx;
  std::vector<TIcaSessionRow> FIca;
  std::vector<TPcoipSessionRow> FPcoip;
  std::string FRemoteFxError, FIcaError, FPcoipError;

private:
  template <typename T>
  static bool Give(const std::vector<T>& value, const std::string& failure, std::vector<T>& rows, std::string& error) {
    rows.clear();
    if (!failure.empty()) {
      error = failure;
      return false;
    }
    rows = value;
    return true;
  }
};

}  // namespace lmr::platform::testing
