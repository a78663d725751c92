#pragma once
#include <string>

namespace lmr::platform {

enum class TRegistryRoot { LocalMachine, CurrentUser };

// String values under key paths, as the programs read and write them.
class IRegistry {
public:
  virtual ~IRegistry() = default;
  // False when the key or value is missing.
  virtual bool ReadString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                          std::string& value) const = 0;
  virtual bool WriteString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                           const std::string& value) = 0;
};

// Small key/value files: the machine file <common app data>/Lumarel/Registry.ini (root-owned) and the
// per-user file <user data>/Lumarel/Registry.ini. Sections are key paths (compared ignoring case),
// lines are name=value with \\, \n and \r escaped.
class TFileRegistry final : public IRegistry {
public:
  TFileRegistry(std::string machineFile, std::string userFile);
  bool ReadString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                  std::string& value) const override;
  bool WriteString(TRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value) override;

private:
  const std::string& FileOf(TRegistryRoot root) const;
  std::string FMachineFile;
  std::string FUserFile;
};

IRegistry& SystemRegistry();

}  // namespace lmr::platform
