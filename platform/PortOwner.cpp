#include "PortOwner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace lmr::platform {

namespace {

constexpr const char* kStateEstablished = "01";

// Address normalised to 16 bytes; IPv4 is kept in the IPv4-mapped IPv6 form so
// that "127.0.0.1" matches a tcp6 row of "::ffff:127.0.0.1".
using TAddr = std::array<unsigned char, 16>;

std::optional<TAddr> ParseAddressText(const std::string& text) {
  TAddr a{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    a[10] = 0xff;
    a[11] = 0xff;
    std::memcpy(a.data() + 12, &v4, 4);
    return a;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(a.data(), &v6, 16);
    return a;
  }
  return std::nullopt;
}

// The kernel prints each 32-bit word of the address as it lies in memory, in host order.
std::optional<TAddr> ParseHexAddress(const std::string& hex) {
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  TAddr a{};
  const size_t words = hex.size() / 8;
  unsigned char raw[16] = {};
  for (size_t w = 0; w < words; ++w) {
    uint32_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
      const char c = hex[w * 8 + i];
      int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (v < 0) return std::nullopt;
      word = (word << 4) | static_cast<uint32_t>(v);
    }
    std::memcpy(raw + w * 4, &word, 4);
  }
  if (words == 1) {
    a[10] = 0xff;
    a[11] = 0xff;
    std::memcpy(a.data() + 12, raw, 4);
  } else {
    std::memcpy(a.data(), raw, 16);
  }
  return a;
}

bool ParseHexEndpoint(const std::string& field, TAddr& addr, uint16_t& port) {
  const auto colon = field.find(':');
  if (colon == std::string::npos) return false;
  auto a = ParseHexAddress(field.substr(0, colon));
  if (!a) return false;
  char* end = nullptr;
  const std::string portText = field.substr(colon + 1);
  const unsigned long p = std::strtoul(portText.c_str(), &end, 16);
  if (end == portText.c_str() || *end != '\0' || p > 0xffff) return false;
  addr = *a;
  port = static_cast<uint16_t>(p);
  return true;
}

struct TWanted {
  std::optional<TAddr> Addr;  // empty: any
  uint16_t Port = 0;
  bool Matches(const TAddr& a, uint16_t p) const { return (Port == 0 || Port == p) && (!Addr || *Addr == a); }
};

// Searches one table file; true when a matching row was found.
bool FindInTable(const std::string& path, const TWanted& local, const TWanted& remote, TTcpOwner& owner) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, loc, rem, st, queues, timer, retr, uid, timeout, inode;
    if (!(fields >> sl >> loc >> rem >> st >> queues >> timer >> retr >> uid >> timeout >> inode)) continue;
    if (st != kStateEstablished) continue;
    TAddr la{}, ra{};
    uint16_t lp = 0, rp = 0;
    if (!ParseHexEndpoint(loc, la, lp) || !ParseHexEndpoint(rem, ra, rp)) continue;
    if (!local.Matches(la, lp) || !remote.Matches(ra, rp)) continue;
    owner.Uid = std::strtoll(uid.c_str(), nullptr, 10);
    owner.Inode = std::strtoull(inode.c_str(), nullptr, 10);
    return true;
  }
  return false;
}

bool IsNumber(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The socket owner's processes are looked at first (`uid`); -1 looks at every process.
int FindPidOfInode(const std::string& procRoot, uint64_t inode, int64_t uid) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir(procRoot.c_str());
  if (!proc) return -1;
  int found = -1;
  char link[128];
  while (found < 0) {
    dirent* pe = readdir(proc);
    if (!pe) break;
    if (!IsNumber(pe->d_name)) continue;
    const std::string pidDir = procRoot + "/" + pe->d_name;
    if (uid >= 0) {
      struct stat st{};
      if (stat(pidDir.c_str(), &st) != 0 || static_cast<int64_t>(st.st_uid) != uid) continue;
    }
    const std::string fdDir = pidDir + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;  // gone, or another user's process we may not look into
    while (dirent* fe = readdir(fds)) {
      if (fe->d_name[0] == '.') continue;
      const std::string fdPath = fdDir + "/" + fe->d_name;
      const ssize_t n = readlink(fdPath.c_str(), link, sizeof(link) - 1);
      if (n <= 0) continue;
      if (static_cast<size_t>(n) == target.size() && std::memcmp(link, target.data(), target.size()) == 0) {
        found = std::atoi(pe->d_name);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

std::optional<TWanted> MakeWanted(const TTcpEndpoint& e) {
  TWanted w;
  w.Port = e.Port;
  if (!e.Address.empty()) {
    w.Addr = ParseAddressText(e.Address);
    if (!w.Addr) return std::nullopt;
  }
  return w;
}

}  // namespace

TTcpOwner TProcPortOwner::FindOwner(const TTcpEndpoint& local, const TTcpEndpoint& remote) const {
  TTcpOwner owner;
  const auto l = MakeWanted(local);
  const auto r = MakeWanted(remote);
  if (!l || !r) return owner;  // not a numeric address
  if (!FindInTable(FProcRoot + "/net/tcp", *l, *r, owner) && !FindInTable(FProcRoot + "/net/tcp6", *l, *r, owner))
    return owner;
  if (owner.Inode == 0) return owner;
  owner.Pid = FindPidOfInode(FProcRoot, owner.Inode, owner.Uid);
  if (owner.Pid < 0) owner.Pid = FindPidOfInode(FProcRoot, owner.Inode, -1);  // socket handed to another user
  return owner;
}

IPortOwner& SystemPortOwner() {
  static TProcPortOwner owner;
  return owner;
}

}  // namespace lmr::platform
