#include "SystemInfo.h"

#include <grp.h>
#include <langinfo.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace lmr::platform {
namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  return line;
}

// Language and territory of the process's LC_MESSAGES/LANG setting, e.g. "en_GB.UTF-8".
void LocaleParts(std::string& language, std::string& territory) {
  std::string name;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.erase(cut);
  size_t us = name.find('_');
  language = us == std::string::npos ? name : name.substr(0, us);
  territory = us == std::string::npos ? "" : name.substr(us + 1);
  if (language.empty() || language == "C" || language == "POSIX") {
    language = "en";
    territory = "US";
  }
}

std::string Alpha3(const std::string& alpha2) {
  static const std::map<std::string, std::string> codes = {
      {"US", "USA"}, {"GB", "GBR"}, {"IE", "IRL"}, {"CA", "CAN"}, {"AU", "AUS"}, {"NZ", "NZL"}, {"ZA", "ZAF"},
      {"IN", "IND"}, {"DE", "DEU"}, {"AT", "AUT"}, {"CH", "CHE"}, {"FR", "FRA"}, {"BE", "BEL"}, {"NL", "NLD"},
      {"LU", "LUX"}, {"ES", "ESP"}, {"PT", "PRT"}, {"IT", "ITA"}, {"DK", "DNK"}, {"SE", "SWE"}, {"NO", "NOR"},
      {"FI", "FIN"}, {"IS", "ISL"}, {"PL", "POL"}, {"CZ", "CZE"}, {"SK", "SVK"}, {"HU", "HUN"}, {"RO", "ROU"},
      {"BG", "BGR"}, {"GR", "GRC"}, {"TR", "TUR"}, {"RU", "RUS"}, {"UA", "UKR"}, {"JP", "JPN"}, {"CN", "CHN"},
      {"TW", "TWN"}, {"HK", "HKG"}, {"KR", "KOR"}, {"SG", "SGP"}, {"MX", "MEX"}, {"BR", "BRA"}, {"AR", "ARG"},
      {"CL", "CHL"}, {"CO", "COL"}, {"IL", "ISR"}, {"AE", "ARE"}, {"SA", "SAU"}, {"EG", "EGY"}};
  auto it = codes.find(alpha2);
  return it != codes.end() ? it->second : alpha2;
}

class TSystemInfo final : public ISystemInfo {
public:
  std::string ComputerName() const override {
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) != 0) return "";
    std::string name = buf;
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
  }

  std::string DomainName() const override {
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) == 0) {
      std::string name = buf;
      size_t dot = name.find('.');
      if (dot != std::string::npos && dot + 1 < name.size()) return name.substr(dot + 1);
    }
    if (getdomainname(buf, sizeof(buf) - 1) == 0 && buf[0] && std::strcmp(buf, "(none)") != 0) return buf;
    return "WORKGROUP";
  }

  std::string OSProductName() const override {
    std::ifstream f("/etc/os-release");
    std::string line;
    while (std::getline(f, line)) {
      if (line.rfind("PRETTY_NAME=", 0) == 0) {
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        return v;
      }
    }
    return "";
  }

  std::string LocaleLanguageCode() const override {
    std::string lang, terr;
    LocaleParts(lang, terr);
    return lang;
  }

  std::string LocaleCountryCode() const override {
    std::string lang, terr;
    LocaleParts(lang, terr);
    return Alpha3(terr);
  }

  bool HasSystemBattery() const override {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/power_supply", ec)) {
      if (ReadFirstLine(e.path().string() + "/type") == "Battery" &&
          ReadFirstLine(e.path().string() + "/scope") != "Device")
        return true;
    }
    return false;
  }

  std::string MachineSID() const override {
    std::string id = ReadFirstLine("/etc/machine-id");
    if (id.size() < 24) id = ReadFirstLine("/var/lib/dbus/machine-id");
    if (id.size() < 24) throw std::runtime_error("The machine identifier cannot be read");
    std::string sid = "S-1-5-21";
    for (int i = 0; i < 3; ++i) sid += "-" + std::to_string(std::stoul(id.substr(i * 8, 8), nullptr, 16));
    return sid;
  }

  bool OSVersionNumbers(int& major, int& minor) const override {
    utsname name{};
    if (uname(&name) != 0) return false;
    major = 10;
    minor = 0;
    return true;
  }

  std::vector<std::string> UserGroupNames(const std::string& user) const override {
    std::vector<std::string> out;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return out;
    int count = 64;
    std::vector<gid_t> gids(count);
    if (getgrouplist(user.c_str(), pw.pw_gid, gids.data(), &count) < 0) {
      gids.resize(count);
      if (getgrouplist(user.c_str(), pw.pw_gid, gids.data(), &count) < 0) return out;
    }
    gids.resize(count);
    std::vector<char> gbuf(16384);
    for (gid_t g : gids) {
      group gr{};
      group* gfound = nullptr;
      if (getgrgid_r(g, &gr, gbuf.data(), gbuf.size(), &gfound) != 0 || !gfound) continue;
      out.push_back(gr.gr_name);
    }
    return out;
  }
};

}  // namespace

ISystemInfo& SystemInfo() {
  static TSystemInfo info;
  return info;
}

}  // namespace lmr::platform
