#pragma once
#include <string>
#include <vector>

namespace lmr::platform {

struct TShareEntry {
  std::string Name;
  std::string Path;  // local folder of the share
};

// The network shares this machine offers.
class IShareTable {
public:
  virtual ~IShareTable() = default;
  // All shares in the order the configuration lists them; false when they cannot be read.
  virtual bool List(std::vector<TShareEntry>& shares, std::string& error) const = 0;
};

// Samba: the sections of smb.conf (and files it includes) with their "path" (or "directory").
class TSambaShareTable final : public IShareTable {
public:
  explicit TSambaShareTable(std::string configFile = "/etc/samba/smb.conf");
  bool List(std::vector<TShareEntry>& shares, std::string& error) const override;

private:
  std::string FConfigFile;
};

IShareTable& SystemShareTable();

}  // namespace lmr::platform
