#pragma once
#include <string>
#include <vector>

#include "PerfSource.h"

namespace lmr::platform::testing {

// Counters set by the test; a non-empty F...Error makes that read fail with the text.
class TFakePerfSource final : public IPerfSource {
public:
  int CpuCount() const override { return FCpuCount; }
  bool ReadCpu(TCpuCounters& out, std::string& error) const override { return Give(FCpu, FCpuError, out, error); }
  bool ReadMemory(TMemoryCounters& out, std::string& error) const override {
    return Give(FMemory, FMemoryError, out, error);
  }
  bool ReadPaging(TPagingCounters& out, std::string& error) const override {
    return Give(FPaging, FPagingError, out, error);
  }
  bool ReadDisks(std::vector<TDiskCounters>& out, std::string& error) const override {
    return Give(FDisks, FDisksError, out, error);
  }
  bool ReadMounts(std::vector<TMountSpace>& out, std::string& error) const override {
    return Give(FMounts, FMountsError, out, error);
  }
  bool ReadSwapAreas(std::vector<TSwapArea>& out, std::string& error) const override {
    return Give(FSwapAreas, FSwapAreasError, out, error);
  }
  bool ReadNetInterfaces(std::vector<TNetInterfaceCounters>& out, std::string& error) const override {
    return Give(FNetInterfaces, FNetInterfacesError, out, error);
  }

  int FCpuCount = 4;
  TCpuCounters FCpu;
  TMemoryCounters FMemory;
  TPagingCounters FPaging;
  std::vector<TDiskCounters> FDisks;
  std::vector<TMountSpace> FMounts;
  std::vector<TSwapArea> FSwapAreas;
  std::vector<TNetInterfaceCounters> FNetInterfaces;
  std::string FCpuError, FMemoryError, FPagingError, FDisksError, FMountsError, FSwapAreasError, FNetInterfacesError;

private:
  template <typename T>
  static bool Give(const T& value, const std::string& failure, T& out, std::string& error) {
    if (!failure.empty()) {
      error = failure;
      return false;
    }
    out = value;
    return true;
  }
};

}  // namespace lmr::platform::testing
