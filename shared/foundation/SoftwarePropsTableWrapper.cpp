#include "SoftwarePropsTableWrapper.h"

#include <stdexcept>

namespace lmr {

TSoftwarePropsTableWrapper::TSoftwarePropsTableWrapper()
    : TPropsTableWrapper("PopulateSoftwarePropsPrevTableFromFile") {}

void TSoftwarePropsTableWrapper::PopulateSoftwarePropsCurrentTableFromSystem(platform::IInventorySource& PSysInfo) {
  try {
    FCurrent.clear();
    const platform::TInventoryOS os = PSysInfo.OperatingSystem();
    FCurrent["OS_Name"] = os.OSName;
    FCurrent["OS_Edition"] = os.OSEdition;
    FCurrent["OS_Major_Version"] = std::to_string(os.MajorVersion);
    FCurrent["OS_Minor_Version"] = std::to_string(os.MinorVersion);
    FCurrent["OS_Build_No"] = std::to_string(os.BuildNumber);
    for (const auto& program : PSysInfo.InstalledPrograms())
      FCurrent["Software_Name-" + program.Name + "-" + program.Version] = program.Version;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace lmr
