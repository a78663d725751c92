#pragma once
#include <stdexcept>

#include "InventorySource.h"

namespace lmr::platform::testing {

// Returns what the test put in; FailWith makes every call throw that message.
class TFakeInventorySource final : public IInventorySource {
public:
  TInventoryHardware Hardware() override {
    Check();
    return FHardware;
  }
  TInventoryOS OperatingSystem() override {
    Check();
    return FOS;
  }
  std::vector<TInstalledProgram> InstalledPrograms() override {
    Check();
    return FPrograms;
  }

  TInventoryHardware FHardware;
  TInventoryOS FOS;
  std::vector<TInstalledProgram> FPrograms;
  std::string FailWith;

private:
  void Check() const {
    if (!FailWith.empty()) throw std::runtime_error(FailWith);
  }
};

}  // namespace lmr::platform::testing
