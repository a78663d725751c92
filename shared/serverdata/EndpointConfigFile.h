#pragma once
// The agents' configuration as the server programs publish it: one rendering of config_endpoint,
// written whole into EndpointConfigServerSide.json and the agent distribution folders.
#include <string>

namespace pqxx {
class connection_base;
}

namespace lmr {

// The JSON text of the enabled config_endpoint rows as the table is now (TConfigEndpoint.ToJSON).
// Empty with the reason when the table could not be read.
std::string RenderEndpointConfigJSON(pqxx::connection_base& conn, std::string& error);

// Writes the text to a temporary file in the target's folder, flushes it and renames it over the
// target (mode 0644), so a reader sees the old file or the new one. Empty text is refused.
// False with the reason; the target is then unchanged.
bool WriteEndpointConfigFile(const std::string& path, const std::string& json, std::string& error);

}  // namespace lmr
