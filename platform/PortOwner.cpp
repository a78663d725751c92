#include "PortOwner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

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

// True when descriptor fd of the process is the socket.
bool DescriptorIsInode(const std::string& procRoot, int pid, int fd, uint64_t inode) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  char link[128];
  const std::string path = procRoot + "/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), link, sizeof(link) - 1);
  return n > 0 && static_cast<size_t>(n) == target.size() && std::memcmp(link, target.data(), target.size()) == 0;
}

// The descriptor of the process that is the socket; -1 when none is.
int DescriptorOfInode(const std::string& procRoot, int pid, uint64_t inode) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  const std::string fdDir = procRoot + "/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(fdDir.c_str());
  if (!fds) return -1;
  int found = -1;
  char link[128];
  while (dirent* fe = readdir(fds)) {
    if (fe->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(dirfd(fds), fe->d_name, link, sizeof(link) - 1);
    if (n > 0 && static_cast<size_t>(n) == target.size() && std::memcmp(link, target.data(), target.size()) == 0) {
      found = std::atoi(fe->d_name);
      break;
    }
  }
  closedir(fds);
  return found;
}

// One exact sock_diag look-up of an IPv4 or IPv6 TCP connection; false when the kernel has no such
// socket or cannot be asked.
bool SockDiagLookup(const TAddr& localAddr, uint16_t localPort, const TAddr& remoteAddr, uint16_t remotePort,
                    TTcpOwner& owner, bool& asked) {
  asked = false;
  const bool v4 = localAddr[10] == 0xff && localAddr[11] == 0xff &&
                  std::all_of(localAddr.begin(), localAddr.begin() + 10, [](unsigned char c) { return c == 0; });
  struct {
    nlmsghdr Header;
    inet_diag_req_v2 Request;
  } req{};
  req.Header.nlmsg_len = sizeof(req);
  req.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  req.Header.nlmsg_flags = NLM_F_REQUEST;
  req.Header.nlmsg_seq = 1;
  req.Request.sdiag_family = v4 ? AF_INET : AF_INET6;
  req.Request.sdiag_protocol = IPPROTO_TCP;
  req.Request.idiag_states = ~0U;
  req.Request.id.idiag_sport = htons(localPort);
  req.Request.id.idiag_dport = htons(remotePort);
  if (v4) {
    std::memcpy(req.Request.id.idiag_src, localAddr.data() + 12, 4);
    std::memcpy(req.Request.id.idiag_dst, remoteAddr.data() + 12, 4);
  } else {
    std::memcpy(req.Request.id.idiag_src, localAddr.data(), 16);
    std::memcpy(req.Request.id.idiag_dst, remoteAddr.data(), 16);
  }
  req.Request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  req.Request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do sent = sendto(fd, &req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
  while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof(req))) {
    close(fd);
    return false;
  }
  alignas(nlmsghdr) char buf[8192];
  ssize_t got;
  do got = recv(fd, buf, sizeof(buf), 0);
  while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return false;
  bool found = false;
  int len = static_cast<int>(got);
  // NLMSG_OK with the length's sign made explicit (the macro compares it with an unsigned field)
  const auto whole = [&len](const nlmsghdr* h) {
    return len >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(len);
  };
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); whole(h); h = NLMSG_NEXT(h, len)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      asked = err->error == -ENOENT;  // the kernel answered: no such socket
      break;
    }
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
    const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    asked = true;
    if (msg->idiag_state != TCP_ESTABLISHED) break;
    owner.Uid = msg->idiag_uid;
    owner.Inode = msg->idiag_inode;
    found = true;
    break;
  }
  return found;
}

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

// The processes and descriptors of the last connections: a poster comes back, and its next
// connection mostly gets a descriptor number it had before.
struct TNetlinkPortOwner::TRecent {
  struct TEntry {
    int64_t Uid;
    int Pid;
    int Fd;
  };
  std::mutex Lock;
  std::deque<TEntry> Entries;  // newest first
  static constexpr size_t kMax = 256;
};

namespace {
constexpr size_t kProbes = 8;
}

TNetlinkPortOwner::TNetlinkPortOwner(std::string procRoot)
    : FProcRoot(procRoot), FScan(procRoot), FRecent(std::make_unique<TRecent>()) {}

TNetlinkPortOwner::~TNetlinkPortOwner() = default;

TTcpOwner TNetlinkPortOwner::FindOwner(const TTcpEndpoint& local, const TTcpEndpoint& remote, int claimedPid) const {
  if (local.Address.empty() || remote.Address.empty() || local.Port == 0 || remote.Port == 0)
    return FScan.FindOwner(local, remote);
  const auto l = ParseAddressText(local.Address);
  const auto r = ParseAddressText(remote.Address);
  if (!l || !r) return {};
  TTcpOwner owner;
  bool asked = false;
  if (!SockDiagLookup(*l, local.Port, *r, remote.Port, owner, asked))
    return asked ? TTcpOwner{} : FScan.FindOwner(local, remote);
  if (owner.Inode == 0) return owner;
  int fd = -1;
  if (claimedPid > 0) {
    struct stat st{};
    if (stat((FProcRoot + "/" + std::to_string(claimedPid)).c_str(), &st) == 0 &&
        static_cast<int64_t>(st.st_uid) == owner.Uid && (fd = DescriptorOfInode(FProcRoot, claimedPid, owner.Inode)) >= 0) {
      owner.Pid = claimedPid;
      return owner;
    }
  }
  std::vector<TRecent::TEntry> candidates;
  {
    std::lock_guard<std::mutex> lock(FRecent->Lock);
    for (const auto& e : FRecent->Entries)
      if (e.Uid == owner.Uid) candidates.push_back(e);
  }
  size_t probes = 0;
  for (const auto& c : candidates)  // the descriptors seen last
    if (++probes <= kProbes && DescriptorIsInode(FProcRoot, c.Pid, c.Fd, owner.Inode)) {
      owner.Pid = c.Pid;
      fd = c.Fd;
      break;
    }
  if (owner.Pid < 0) {
    std::vector<int> pids;  // every descriptor of the processes seen before
    for (const auto& c : candidates)
      if (std::find(pids.begin(), pids.end(), c.Pid) == pids.end()) pids.push_back(c.Pid);
    for (int pid : pids)
      if ((fd = DescriptorOfInode(FProcRoot, pid, owner.Inode)) >= 0) {
        owner.Pid = pid;
        break;
      }
  }
  if (owner.Pid < 0) owner.Pid = FindPidOfInode(FProcRoot, owner.Inode, owner.Uid);
  if (owner.Pid < 0) owner.Pid = FindPidOfInode(FProcRoot, owner.Inode, -1);  // socket handed to another user
  if (owner.Pid > 0 && fd < 0) fd = DescriptorOfInode(FProcRoot, owner.Pid, owner.Inode);
  if (owner.Pid > 0 && fd >= 0) {
    std::lock_guard<std::mutex> lock(FRecent->Lock);
    auto& list = FRecent->Entries;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->Pid == owner.Pid && it->Fd == fd) {
        list.erase(it);
        break;
      }
    list.push_front({owner.Uid, owner.Pid, fd});
    if (list.size() > TRecent::kMax) list.pop_back();
  }
  return owner;
}

IPortOwner& SystemPortOwner() {
  static TNetlinkPortOwner owner;
  return owner;
}

}  // namespace lmr::platform
