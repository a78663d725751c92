#pragma once
// The configuration grids of the main form: view models, posting of edited rows, inserts, deletes,
// duplication, typed checks and the cell-click editors.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ConfigGridsColumns.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TUniServerModule;
struct TConfigCandidateLists;

// Columns (caption and width from the dictionary), flags and new-row defaults of a grid.
nlohmann::json ConfigGridColumnsModel(const TConfigGrid& grid);
// Rows the user may see, in the grid's order. The server and endpoint grids hide the section
// "Infrastructure" from "admin" and are ordered by section and name.
nlohmann::json ReadConfigGridRows(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user);

// Message of the typed check of a value set into a cell ("" when accepted).
std::string CheckConfigGridCell(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user,
                                int64_t id, const std::string& field, const std::string& value);

// Writes a posted row: only the columns in `changes` (the user's edits), so that values written by
// the services meanwhile stay. A null id inserts a new row with the grid's defaults. Returns the row as
// stored. Refusals throw TWebError with the message.
nlohmann::json PostConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user,
                                 const nlohmann::json& id, const nlohmann::json& changes);

// Deletes a row; the refusal message when the row rules forbid it, else "".
std::string DeleteConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, int64_t id);

// "Duplicate Selected Row": copies the row's columns into a new row; its id, or 0 with the message.
int64_t DuplicateConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, const nlohmann::json& id,
                               std::string& message);

// What a click on a cell opens: {"editor": "list"|"datetime"|"sql"|"template"|"", ...}.
nlohmann::json ConfigGridCellClick(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user,
                                   int64_t id, const std::string& field, const TConfigCandidateLists* candidates);

void RegisterConfigGridRoutes(TUniServerModule& server);

}  // namespace lmr
