#include "EndpointConfigFile.h"

#include <pqxx/pqxx>

#include "ConfigEndpoint.h"
#include "LmrLibFiles.h"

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
  return WriteFileWhole(path, json, 0644, error);
}

}  // namespace lmr
