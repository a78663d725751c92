#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Ports.h"

namespace lmr {
namespace {

int Listen(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(fd, 4);
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A child process connects to us over loopback; its end of the connection names it.
TEST(PortsTest, FindsTheProcessOfAConnectedClientInProc) {
  uint16_t port = 0;
  int server = Listen(port);
  ASSERT_GT(port, 0);
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(hold[1]);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) _exit(2);
    char c;
    (void)!read(hold[0], &c, 1);  // until the parent is done
    _exit(0);
  }
  close(hold[0]);
  sockaddr_in peer{};
  socklen_t len = sizeof(peer);
  int conn = accept(server, reinterpret_cast<sockaddr*>(&peer), &len);
  ASSERT_GE(conn, 0);
  const uint16_t clientPort = ntohs(peer.sin_port);

  platform::TProcPortOwner owner;
  TPorts ports(nullptr, owner);
  EXPECT_EQ(ports.GetPIDInfoFromOpenPort(clientPort), child);
  EXPECT_EQ(ports.GetSenderOfConnection("127.0.0.1", clientPort, port).Pid, child);
  EXPECT_EQ(ports.GetSenderOfConnection("127.0.0.1", clientPort, port).Uid, static_cast<int64_t>(getuid()));

  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(conn);
  close(server);

  // A port nobody uses any more.
  EXPECT_EQ(ports.GetPIDInfoFromOpenPort(port), -1);
  EXPECT_EQ(ports.GetPIDInfoFromOpenPort(0), -1);
}

}  // namespace
}  // namespace lmr
