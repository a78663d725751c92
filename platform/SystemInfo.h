#pragma once
#include <string>
#include <vector>

namespace lmr::platform {

// Facts about the machine.
class ISystemInfo {
public:
  virtual ~ISystemInfo() = default;
  virtual std::string ComputerName() const = 0;      // short host name, empty on failure
  virtual std::string DomainName() const = 0;        // DNS domain of the host, else "WORKGROUP"
  virtual std::string OSProductName() const = 0;     // PRETTY_NAME of /etc/os-release
  virtual std::string LocaleLanguageCode() const = 0;  // ISO 639 two letters, e.g. "en"
  virtual std::string LocaleCountryCode() const = 0;   // ISO 3166 three letters, e.g. "GBR"
  virtual bool HasSystemBattery() const = 0;
  // Machine account SID text. Linux has none: "S-1-5-21-" and three numbers from /etc/machine-id.
  // Throws std::runtime_error when it cannot be read.
  virtual std::string MachineSID() const = 0;
  // Windows version numbers. Linux has none: a running kernel answers 10.0, the newest release the
  // agents know. False when the kernel cannot be asked.
  virtual bool OSVersionNumbers(int& major, int& minor) const = 0;
  // Names of the groups of a local account, its primary group first; empty when the account is unknown.
  virtual std::vector<std::string> UserGroupNames(const std::string& user) const = 0;
};

ISystemInfo& SystemInfo();

}  // namespace lmr::platform
