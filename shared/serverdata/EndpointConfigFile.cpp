#include "EndpointConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pqxx/pqxx>
#include <random>

#include "ConfigEndpoint.h"

namespace lmr {

std::string RenderEndpointConfigJSON(pqxx::connection_base& conn, std::string& error) {
  error.clear();
  try {
    TConfigEndpoint endpoint(conn);
    std::string json = endpoint.ToJSON();
    if (json.empty()) error = "the endpoint configuration could not be read from config_endpoint";
    return json;
  } catch (const std::exception& e) {
    error = e.what();
    return "";
  }
}

bool WriteEndpointConfigFile(const std::string& path, const std::string& json, std::string& error) {
  error.clear();
  if (json.empty()) {
    error = "no endpoint configuration to write to " + path;
    return false;
  }
  std::random_device rd;
  const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + tmp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < json.size()) {
    ssize_t n = ::write(fd, json.data() + done, json.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
  }
  return ok;
}

}  // namespace lmr
