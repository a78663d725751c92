#pragma once
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "Registry.h"

namespace lmr::platform::testing {

// In-memory registry; keys and names as given (exact case).
class TFakeRegistry final : public IRegistry {
public:
  bool ReadString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                  std::string& value) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FValues.find({root, keyPath, valueName});
    if (it == FValues.end()) return false;
    value = it->second;
    return true;
  }
  bool WriteString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FValues[{root, keyPath, valueName}] = value;
    return true;
  }

  mutable std::mutex FMutex;
  std::map<std::tuple<TRegistryRoot, std::string, std::string>, std::string> FValues;
};

}  // namespace lmr::platform::testing
