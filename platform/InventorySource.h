#pragma once
// Hardware and software inventory of this machine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmr::platform {

struct TInventoryHardware {
  std::string Computer;      // host name
  std::string SystemManufacturer;
  std::string SystemModel;
  int CPUPhysicalCount = 0;  // CPU packages
  std::string CPUVendor;
  std::string CPUName;
  int CPUStepping = 0;
  int CPUCoreCount = 0;      // physical cores over all packages
  uint64_t PhysicalTotal = 0;  // bytes
};

struct TInventoryOS {
  std::string OSName;
  std::string OSEdition;
  int MajorVersion = 0;
  int MinorVersion = 0;
  int BuildNumber = 0;
};

struct TInstalledProgram {
  std::string Name;
  std::string Version;
};

// Each call scans afresh; failures are thrown as std::runtime_error.
class IInventorySource {
public:
  virtual ~IInventorySource() = default;
  virtual TInventoryHardware Hardware() = 0;
  virtual TInventoryOS OperatingSystem() = 0;
  virtual std::vector<TInstalledProgram> InstalledPrograms() = 0;
};

// Reads /sys/class/dmi/id, /proc/cpuinfo, /proc/meminfo, /etc/os-release, uname and
// /var/lib/dpkg/status. rootDir prefixes every file path (tests point it at a fixture tree);
// hostName and kernelRelease override uname when not empty.
std::unique_ptr<IInventorySource> CreateLinuxInventorySource(const std::string& rootDir = "",
                                                             const std::string& hostName = "",
                                                             const std::string& kernelRelease = "");

}  // namespace lmr::platform
