#include "InventorySource.h"

#include <sys/utsname.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

// Mapping of the Windows inventory onto Linux, written down once:
//   Computer            host name (uname nodename)
//   manufacturer/model  DMI sys_vendor / product_name (empty where the machine has no DMI)
//   CPU                 /proc/cpuinfo of the first processor; packages = distinct "physical id"
//                       (1 when absent), cores = "cpu cores" x packages (else the processor count)
//   memory              MemTotal of /proc/meminfo
//   OS name / edition   PRETTY_NAME (else NAME) / VERSION_CODENAME (else VARIANT) of os-release
//   OS version numbers  the kernel release: major.minor.patch
//   installed programs  packages of the dpkg status file whose state is "installed"
namespace lmr::platform {
namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return !in.bad();
}

int LeadingInt(const std::string& s) {
  int n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000) n = n * 10 + (s[i++] - '0');
  return n;
}

std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

class TLinuxInventorySource final : public IInventorySource {
public:
  TLinuxInventorySource(std::string root, std::string host, std::string release)
      : FRoot(std::move(root)), FHost(std::move(host)), FRelease(std::move(release)) {}

  TInventoryHardware Hardware() override {
    TInventoryHardware hw;
    hw.Computer = FHost.empty() ? Uname().nodename : FHost;
    std::string text;
    if (ReadWholeFile(FRoot + "/sys/class/dmi/id/sys_vendor", text)) hw.SystemManufacturer = Trim(text);
    if (ReadWholeFile(FRoot + "/sys/class/dmi/id/product_name", text)) hw.SystemModel = Trim(text);

    if (!ReadWholeFile(FRoot + "/proc/cpuinfo", text)) throw std::runtime_error("Cannot read /proc/cpuinfo");
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> packages;
    int processors = 0, coresPerPackage = 0;
    bool firstDone = false;
    while (std::getline(lines, line)) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) {
        if (processors > 0) firstDone = true;
        continue;
      }
      std::string key = Trim(line.substr(0, colon));
      std::string value = Trim(line.substr(colon + 1));
      if (key == "processor") {
        ++processors;
      } else if (key == "physical id") {
        packages.insert(value);
      } else if (!firstDone) {
        if (key == "vendor_id") hw.CPUVendor = VendorName(value);
        else if (key == "model name") hw.CPUName = value;
        else if (key == "stepping") hw.CPUStepping = LeadingInt(value);
        else if (key == "cpu cores") coresPerPackage = LeadingInt(value);
      }
    }
    hw.CPUPhysicalCount = packages.empty() ? 1 : static_cast<int>(packages.size());
    hw.CPUCoreCount = coresPerPackage > 0 ? coresPerPackage * hw.CPUPhysicalCount : processors;

    if (!ReadWholeFile(FRoot + "/proc/meminfo", text)) throw std::runtime_error("Cannot read /proc/meminfo");
    std::istringstream mem(text);
    while (std::getline(mem, line)) {
      if (line.rfind("MemTotal:", 0) == 0) {
        hw.PhysicalTotal = std::stoull(Trim(line.substr(9))) * 1024ULL;
        break;
      }
    }
    return hw;
  }

  TInventoryOS OperatingSystem() override {
    TInventoryOS os;
    std::string text;
    if (!ReadWholeFile(FRoot + "/etc/os-release", text) && !ReadWholeFile(FRoot + "/usr/lib/os-release", text))
      throw std::runtime_error("Cannot read /etc/os-release");
    std::string name, pretty, codename, variant;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos || Trim(line).rfind('#', 0) == 0) continue;
      std::string key = Trim(line.substr(0, eq));
      std::string value = Unquote(Trim(line.substr(eq + 1)));
      if (key == "NAME") name = value;
      else if (key == "PRETTY_NAME") pretty = value;
      else if (key == "VERSION_CODENAME") codename = value;
      else if (key == "VARIANT") variant = value;
    }
    os.OSName = pretty.empty() ? name : pretty;
    os.OSEdition = codename.empty() ? variant : codename;
    std::string release = FRelease.empty() ? std::string(Uname().release) : FRelease;
    int parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3 && pos < release.size(); ++i) {
      parts[i] = LeadingInt(release.substr(pos));
      size_t dot = release.find('.', pos);
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
    os.MajorVersion = parts[0];
    os.MinorVersion = parts[1];
    os.BuildNumber = parts[2];
    return os;
  }

  std::vector<TInstalledProgram> InstalledPrograms() override {
    std::string text;
    if (!ReadWholeFile(FRoot + "/var/lib/dpkg/status", text))
      throw std::runtime_error("Cannot read /var/lib/dpkg/status");
    std::vector<TInstalledProgram> out;
    std::istringstream lines(text);
    std::string line, package, version, status;
    auto flush = [&]() {
      // "Status: want flag state"; only the state "installed" counts.
      std::istringstream st(status);
      std::string want, flag, state;
      st >> want >> flag >> state;
      if (!package.empty() && state == "installed") out.push_back({package, version});
      package.clear();
      version.clear();
      status.clear();
    };
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) {
        flush();
        continue;
      }
      if (line[0] == ' ' || line[0] == '\t') continue;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string key = line.substr(0, colon);
      std::string value = Trim(line.substr(colon + 1));
      if (key == "Package") package = value;
      else if (key == "Version") version = value;
      else if (key == "Status") status = value;
    }
    flush();
    return out;
  }

private:
  static utsname Uname() {
    utsname u{};
    if (uname(&u) != 0) throw std::runtime_error("uname failed");
    return u;
  }
  static std::string VendorName(const std::string& id) {
    if (id == "GenuineIntel") return "Intel";
    if (id == "AuthenticAMD") return "AMD";
    return id;
  }

  std::string FRoot, FHost, FRelease;
};

}  // namespace

std::unique_ptr<IInventorySource> CreateLinuxInventorySource(const std::string& rootDir, const std::string& hostName,
                                                             const std::string& kernelRelease) {
  return std::make_unique<TLinuxInventorySource>(rootDir, hostName, kernelRelease);
}

}  // namespace lmr::platform
