#include "ConfigGrids.h"

#include <optional>
#include <pqxx/pqxx>
#include <vector>

#include "ConfigGridsCandidates.h"
#include "ConfigGridsChecks.h"
#include "Debug.h"
#include "LmrNumberParse.h"
#include "ReportTemplates.h"
#include "LmrDateConvLib.h"
#include "LmrLib.h"
#include "WebServerModule.h"

namespace lmr {

using namespace text;

using nlohmann::json;

namespace {

constexpr const char* kInfrastructure = "Infrastructure";

bool HidesInfrastructure(const TConfigGrid& grid, const std::string& user) {
  return !grid.SectionField.empty() && LowerCase(user) != "super";
}

std::string SelectSql(const TConfigGrid& grid, const std::string& user) {
  std::string sql = "select * from " + grid.Table;
  if (grid.SectionField.empty()) return sql + " order by " + grid.IdField;
  const std::string name = grid.TypeField.substr(0, grid.TypeField.find("_type")) + "_name";
  if (HidesInfrastructure(grid, user)) sql += " where " + grid.SectionField + " <> '" + kInfrastructure + "'";
  return sql + " order by " + grid.SectionField + ", " + name;
}

// Condition that keeps "admin" away from rows it cannot see.
std::string VisibleRowCondition(const TConfigGrid& grid, const std::string& user) {
  return HidesInfrastructure(grid, user) ? " AND " + grid.SectionField + " <> '" + kInfrastructure + "'" : "";
}

json FieldValue(const TConfigGridColumn& col, const pqxx::field& f) {
  if (f.is_null()) return nullptr;
  switch (col.Type) {
    case TConfigColumnType::Integer:
      return f.as<int64_t>();
    case TConfigColumnType::Boolean:
      return f.as<bool>();
    default:
      return std::string(f.c_str());
  }
}

json RowJson(const TConfigGrid& grid, const pqxx::row& row) {
  json out = json::object();
  for (const auto& col : grid.Columns) out[col.Field] = FieldValue(col, row[col.Field]);
  return out;
}

// Parameter text of a JSON value (null stays null).
std::optional<std::string> ParamText(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return v.dump();
}

std::string AsText(const json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

int64_t IdOf(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    if (const auto id = ParseNumber<int64_t>(v.get<std::string>())) return *id;
  }
  throw TWebError(400, "Invalid row identifier");
}

std::string ValueField(const TConfigGrid& grid) {
  for (const auto& c : grid.Columns)
    if (c.ClickEditor == "property") return c.Field;
  return "";
}

// Name, value and type of a server or endpoint property row the user may see.
bool ReadProperty(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user, int64_t id,
                  std::string& name, std::string& value, std::string& type) {
  const std::string stem = grid.TypeField.substr(0, grid.TypeField.find("_type"));
  pqxx::read_transaction tx(conn);
  pqxx::result r = tx.exec_params("SELECT " + stem + "_name, " + stem + "_value, " + grid.TypeField + " FROM " +
                                      grid.Table + " WHERE " + grid.IdField + " = $1" +
                                      VisibleRowCondition(grid, user),
                                  id);
  if (r.empty()) return false;
  name = r[0][0].is_null() ? "" : r[0][0].c_str();
  value = r[0][1].is_null() ? "" : r[0][1].c_str();
  type = r[0][2].is_null() ? "" : r[0][2].c_str();
  return true;
}

std::string CheckValue(const TConfigGrid& grid, const std::string& field, const std::string& type,
                       const std::string& value, bool acceptISO) {
  if (!grid.TypeField.empty() && field == ValueField(grid))
    return CheckPropertyValue(type, value, grid.Endpoint, acceptISO);
  if (field == "confacheck_alert_event_count_threshold") return CheckAlertEventCountThreshold(value);
  return "";
}

}  // namespace

json ConfigGridColumnsModel(const TConfigGrid& grid) {
  json columns = json::array();
  for (const auto& c : grid.Columns) {
    std::string caption;
    int width = 0;
    LocalizeText(c.Field, caption, width);
    const char* type = c.Type == TConfigColumnType::Integer   ? "integer"
                       : c.Type == TConfigColumnType::Boolean ? "boolean"
                       : c.Type == TConfigColumnType::TimeStamp ? "timestamp"
                                                                : "text";
    columns.push_back(json{{"field", c.Field},
                           {"caption", caption},
                           {"width", width},
                           {"hidden", c.Hidden},
                           {"readOnly", c.ReadOnly},
                           {"type", type},
                           {"length", c.Length},
                           {"pickList", c.PickList},
                           {"forcedPick", c.ForcedPick},
                           {"htmlNotRendered", c.HtmlNotRendered},
                           {"clickEditor", c.ClickEditor}});
  }
  return json{{"tab", grid.TabId},
              {"caption", grid.Caption},
              {"grid", grid.GridName},
              {"idField", grid.IdField},
              {"canInsert", grid.CanInsertDelete},
              {"canDelete", grid.CanInsertDelete},
              {"canDuplicate", !grid.DuplicateFields.empty()},
              {"newRow", NewRowDefaults(grid)},
              {"navigatorHint", "Tick=Save Cross=Cancel"},
              {"columns", columns}};
}

json ReadConfigGridRows(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user) {
  pqxx::read_transaction tx(conn);
  pqxx::result r = tx.exec(SelectSql(grid, user));
  json rows = json::array();
  for (const auto& row : r) rows.push_back(RowJson(grid, row));
  return rows;
}

std::string CheckConfigGridCell(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user,
                                int64_t id, const std::string& field, const std::string& value) {
  std::string type;
  if (!grid.TypeField.empty() && field == ValueField(grid)) {
    std::string name, current;
    if (!ReadProperty(grid, conn, user, id, name, current, type)) throw TWebError(404, "Row not found");
  }
  return CheckValue(grid, field, type, value, false);
}

json PostConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user,
                       const json& id, const json& changes) {
  if (!changes.is_object()) throw TWebError(400, "Invalid row");
  const bool insert = id.is_null();
  if (insert && !grid.CanInsertDelete) throw TWebError(403, "Rows cannot be inserted into this table");
  std::vector<std::string> fields;
  std::vector<std::optional<std::string>> values;
  json merged = insert ? NewRowDefaults(grid) : json::object();
  for (auto it = changes.begin(); it != changes.end(); ++it) merged[it.key()] = it.value();
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    const TConfigGridColumn* col = grid.Column(it.key());
    if (!col) throw TWebError(400, "Unknown column: " + it.key());
    // An identifier the user typed (where the grid lets him) is kept; read-only columns never change.
    if (col->ReadOnly) throw TWebError(400, "Column is read-only: " + it.key());
    fields.push_back(col->Field);
    // An emptied number, flag or time cell stores no value.
    const bool empty = it.value().is_string() && it.value().get<std::string>().empty();
    values.push_back(empty && col->Type != TConfigColumnType::Text ? std::nullopt : ParamText(it.value()));
  }
  if (!grid.TypeField.empty() && !insert) {
    const std::string valueField = ValueField(grid);
    if (changes.contains(valueField)) {
      std::string name, current, type;
      if (!ReadProperty(grid, conn, user, IdOf(id), name, current, type)) throw TWebError(404, "Row not found");
      std::string message = CheckValue(grid, valueField, type, AsText(changes[valueField]), true);
      if (!message.empty()) throw TWebError(400, message);
    }
  }
  if (changes.contains("confacheck_alert_event_count_threshold")) {
    std::string message = CheckAlertEventCountThreshold(AsText(changes["confacheck_alert_event_count_threshold"]));
    if (!message.empty()) throw TWebError(400, message);
  }
  pqxx::work tx(conn);
  pqxx::result r;
  try {
    if (insert) {
      std::string sql = "INSERT INTO " + grid.Table;
      if (fields.empty()) {
        sql += " DEFAULT VALUES";
      } else {
        std::string cols, params;
        for (size_t i = 0; i < fields.size(); ++i) {
          cols += (i ? ", " : "") + fields[i];
          params += (i ? ", $" : "$") + std::to_string(i + 1);
        }
        sql += " (" + cols + ") VALUES (" + params + ")";
      }
      r = tx.exec_params(sql + " RETURNING *", pqxx::prepare::make_dynamic_params(values));
    } else if (fields.empty()) {
      r = tx.exec_params("SELECT * FROM " + grid.Table + " WHERE " + grid.IdField + " = $1" +
                             VisibleRowCondition(grid, user),
                         IdOf(id));
    } else {
      std::string sets;
      for (size_t i = 0; i < fields.size(); ++i) sets += (i ? ", " : "") + fields[i] + " = $" + std::to_string(i + 1);
      values.push_back(std::to_string(IdOf(id)));
      r = tx.exec_params("UPDATE " + grid.Table + " SET " + sets + " WHERE " + grid.IdField + " = $" +
                             std::to_string(values.size()) + VisibleRowCondition(grid, user) + " RETURNING *",
                         pqxx::prepare::make_dynamic_params(values));
    }
    tx.commit();
  } catch (const pqxx::sql_error& e) {
    throw TWebError(400, e.what());
  }
  if (r.empty()) throw TWebError(404, "Row not found");
  return RowJson(grid, r[0]);
}

std::string DeleteConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, int64_t id) {
  if (!grid.CanInsertDelete) throw TWebError(403, "Rows cannot be deleted from this table");
  try {
    pqxx::work tx(conn);
    // Two sessions deleting at once must not leave the table empty.
    tx.exec("LOCK TABLE " + grid.Table + " IN SHARE ROW EXCLUSIVE MODE");
    const int64_t count = tx.exec1("SELECT count(*) FROM " + grid.Table)[0].as<int64_t>();
    std::string refusal = DeleteRefusal(grid, count, id);
    if (!refusal.empty()) return refusal;
    pqxx::result r = tx.exec_params("DELETE FROM " + grid.Table + " WHERE " + grid.IdField + " = $1", id);
    tx.commit();
    if (r.affected_rows() == 0) throw TWebError(404, "Row not found");
  } catch (const pqxx::sql_error& e) {
    throw TWebError(400, e.what());
  }
  return "";
}

int64_t DuplicateConfigGridRow(const TConfigGrid& grid, pqxx::connection_base& conn, const json& id,
                               std::string& message) {
  message.clear();
  if (grid.DuplicateFields.empty()) throw TWebError(403, "Rows cannot be duplicated in this table");
  if (id.is_null()) {
    message = kNoRowSelected;
    return 0;
  }
  std::string cols;
  for (const auto& f : grid.DuplicateFields) cols += (cols.empty() ? "" : ", ") + f;
  try {
    pqxx::work tx(conn);
    pqxx::result r = tx.exec_params("INSERT INTO " + grid.Table + " (" + cols + ") SELECT " + cols + " FROM " +
                                        grid.Table + " WHERE " + grid.IdField + " = $1 RETURNING " + grid.IdField,
                                    IdOf(id));
    tx.commit();
    if (r.empty()) {
      message = kNoRowSelected;
      return 0;
    }
    return r[0][0].as<int64_t>();
  } catch (const pqxx::sql_error& e) {
    throw TWebError(400, e.what());
  }
}

json ConfigGridCellClick(const TConfigGrid& grid, pqxx::connection_base& conn, const std::string& user, int64_t id,
                         const std::string& field, const TConfigCandidateLists* candidates) {
  const TConfigGridColumn* col = grid.Column(field);
  if (!col || col->ClickEditor.empty()) return json{{"editor", ""}};
  if (col->ClickEditor == "property") {
    std::string name, value, type;
    if (!ReadProperty(grid, conn, user, id, name, value, type)) throw TWebError(404, "Row not found");
    json out{{"name", name}, {"value", value}, {"separator", ";"}};
    const std::string* list = nullptr;
    bool isList = true;
    if (SameText(type, "ExeList"))
      list = candidates ? &candidates->ExeNames : nullptr;
    else if (SameText(type, "URLList"))
      list = candidates ? &candidates->URLRoots : nullptr;
    else if (SameText(type, "WindowClassList"))
      list = candidates ? &candidates->WindowClasses : nullptr;
    else if (!SameText(type, "StringList"))
      isList = false;
    if (isList) {
      out["editor"] = "list";
      out["candidates"] = list ? *list : "";
      return out;
    }
    if (!grid.Endpoint && SameText(type, "DateTime")) {
      out["editor"] = "datetime";
      return out;
    }
    return json{{"editor", ""}};
  }
  pqxx::read_transaction tx(conn);
  pqxx::result r = tx.exec_params("SELECT " + col->Field + " FROM " + grid.Table + " WHERE " + grid.IdField + " = $1",
                                  id);
  if (r.empty()) throw TWebError(404, "Row not found");
  return json{{"editor", col->ClickEditor}, {"name", col->Field}, {"value", r[0][0].is_null() ? "" : r[0][0].c_str()}};
}

namespace {

pqxx::connection_base& ConfigConn(TWebContext& c) { return c.Module().LmrConfigDBConnRW.Conn(); }

TConfigCandidateLists SessionCandidates(TWebContext& c) {
  // Built once per session, on the first list editor.
  json& state = c.Session->PageState("adminConfigCandidates");
  if (!state.is_object()) {
    TConfigCandidateLists lists = ExtractConfigCandidateLists(c.Module().LmrLogDBConnRO.Conn());
    state = json{{"exe", lists.ExeNames}, {"wc", lists.WindowClasses}, {"url", lists.URLRoots}};
  }
  TConfigCandidateLists out;
  out.ExeNames = state["exe"].get<std::string>();
  out.WindowClasses = state["wc"].get<std::string>();
  out.URLRoots = state["url"].get<std::string>();
  return out;
}

std::string BodyText(TWebContext& c, const char* key) {
  return c.Body.contains(key) ? AsText(c.Body[key]) : "";
}

}  // namespace

void RegisterConfigGridRoutes(TUniServerModule& server) {
  for (const auto& g : ConfigGrids()) {
    const TConfigGrid* grid = &g;
    const std::string base = "/api/page/" + g.TabId;
    server.AddGet(base, [grid](TWebContext& c) {
      json model = ConfigGridColumnsModel(*grid);
      model["rows"] = ReadConfigGridRows(*grid, ConfigConn(c), c.Module().FLogonUsername);
      return model;
    });
    server.AddPost(base + "/CheckCell", [grid](TWebContext& c) {
      std::string message = CheckConfigGridCell(*grid, ConfigConn(c), c.Module().FLogonUsername,
                                                IdOf(c.Body.value("id", json())), BodyText(c, "field"),
                                                BodyText(c, "value"));
      return json{{"ok", message.empty()}, {"message", message}};
    });
    server.AddPost(base + "/Post", [grid](TWebContext& c) {
      json row = PostConfigGridRow(*grid, ConfigConn(c), c.Module().FLogonUsername, c.Body.value("id", json()),
                                   c.Body.value("changes", json::object()));
      return json{{"ok", true}, {"row", row}};
    });
    server.AddPost(base + "/Delete", [grid](TWebContext& c) {
      std::string message = DeleteConfigGridRow(*grid, ConfigConn(c), IdOf(c.Body.value("id", json())));
      return json{{"ok", message.empty()}, {"message", message}};
    });
    server.AddPost(base + "/DuplicateSelectedRow", [grid](TWebContext& c) {
      std::string message;
      int64_t id = DuplicateConfigGridRow(*grid, ConfigConn(c), c.Body.value("id", json()), message);
      return json{{"ok", message.empty()}, {"message", message}, {"id", id}};
    });
    server.AddPost(base + "/CellClick", [grid](TWebContext& c) {
      const int64_t id = IdOf(c.Body.value("id", json()));
      const std::string field = BodyText(c, "field");
      const TConfigGridColumn* col = grid->Column(field);
      TConfigCandidateLists lists;
      if (col && col->ClickEditor == "property") lists = SessionCandidates(c);
      return ConfigGridCellClick(*grid, ConfigConn(c), c.Module().FLogonUsername, id, field, &lists);
    });
  }
  RegisterReportTemplateRoutes(server);
}

}  // namespace lmr
