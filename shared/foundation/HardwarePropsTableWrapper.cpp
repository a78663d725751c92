#include "HardwarePropsTableWrapper.h"

#include <stdexcept>

namespace lmr {
namespace {
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
}  // namespace

THardwarePropsTableWrapper::THardwarePropsTableWrapper()
    : TPropsTableWrapper("PopulateHardwarePropsPrevTableFromFile") {}

void THardwarePropsTableWrapper::PopulateHardwarePropsTableFromHardware(platform::IInventorySource& PSysInfo) {
  try {
    FCurrent.clear();
    const platform::TInventoryHardware hw = PSysInfo.Hardware();
    FCurrent["Computer_System"] = hw.Computer;
    FCurrent["Computer_Manufacturer"] = Trim(hw.SystemManufacturer);
    FCurrent["Computer_Model"] = hw.SystemModel;
    FCurrent["Computer_CPU-PhysCount"] = std::to_string(hw.CPUPhysicalCount);
    FCurrent["Computer_CPU-Vendor"] = hw.CPUVendor;
    FCurrent["Computer_CPU-Name"] = hw.CPUName;
    FCurrent["Computer_CPU-Stepping"] = std::to_string(hw.CPUStepping);
    FCurrent["Computer_CPU-CoreCount"] = std::to_string(hw.CPUCoreCount);
    FCurrent["Computer_Memory"] = std::to_string(hw.PhysicalTotal / 1048576) + "MB";
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace lmr
