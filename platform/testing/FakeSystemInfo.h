#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "SystemInfo.h"

namespace lmr::platform::testing {

class TFakeSystemInfo final : public ISystemInfo {
public:
  std::string ComputerName() const override { return FComputerName; }
  std::string DomainName() const override { return FDomainName; }
  std::string OSProductName() const override { return FOSProductName; }
  std::string LocaleLanguageCode() const override { return FLanguage; }
  std::string LocaleCountryCode() const override { return FCountry; }
  bool HasSystemBattery() const override { return FBattery; }
  std::string MachineSID() const override {
    if (FMachineSID.empty()) throw std::runtime_error("The machine identifier cannot be read");
    return FMachineSID;
  }
  bool OSVersionNumbers(int& major, int& minor) const override {
    if (!FOSVersionAnswered) return false;
    major = FOSMajor;
    minor = FOSMinor;
    return true;
  }
  std::vector<std::string> UserGroupNames(const std::string& user) const override {
    auto it = FUserGroups.find(user);
    return it == FUserGroups.end() ? std::vector<std::string>{} : it->second;
  }

  std::string FComputerName = "TESTPC";
  std::string FDomainName = "WORKGROUP";
  std::string FOSProductName = "Debian GNU/Linux 12 (bookworm)";
  std::string FLanguage = "en";
  std::string FCountry = "GBR";
  bool FBattery = false;
  std::string FMachineSID = "S-1-5-21-1-2-3";
  bool FOSVersionAnswered = true;
  int FOSMajor = 10;
  int FOSMinor = 0;
  std::map<std::string, std::vector<std::string>> FUserGroups;
};

}  // namespace lmr::platform::testing
