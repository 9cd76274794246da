/*
 * Serves the six device template commands from the device_templates table, each behind the lock of
 * the shared Guarded DbState. Every command first requests all its arguments and the database
 * state, then checks args.refusal() once, and reads argument values only after that check passes.
 * The list command assembles SQL from fixed fragments and binds its filters, then turns each row
 * into a summary. Load and export read one full row through load_by_id and template_from_row. Save
 * and import write through store, which always binds the source "user"; delete looks up the row's
 * source and deletes under the same hold of the lock.
 */
#include "commands/device_templates/template_commands.hpp"

#include <mutex>

#include "commands/device_templates/template_json.hpp"
#include "commands/device_templates/text_case.hpp"
#include "commands/templates/keyed_rows.hpp"
#include "commands/templates/random_id.hpp"
#include "commands/templates/row_columns.hpp"
#include "db/db_state.hpp"
#include "json/writer.hpp"

namespace plovarin::device_templates {
namespace {

// "WHERE 1=1" lets each optional filter be appended as " AND ..." whichever filters are present;
// the eight columns are in the order that summary_from_row reads by index.
constexpr const char* kListBase =
    "SELECT id, manufacturer, model, description, category, registers, tags, source FROM "
    "device_templates WHERE 1=1";
constexpr const char* kCategoryFilter = " AND category = ?";
// Four placeholders, one per searched column; list_templates binds the same pattern to all four.
constexpr const char* kSearchFilter =
    " AND (LOWER(manufacturer) LIKE ? OR LOWER(model) LIKE ? OR LOWER(description) LIKE ? OR "
    "LOWER(tags) LIKE ?)";
constexpr const char* kListOrder = " ORDER BY manufacturer, model";
// The thirteen columns are in the index order that template_from_row expects.
constexpr const char* kLoad =
    "SELECT id, manufacturer, model, description, category, protocol, default_baud, "
    "default_parity, default_slave_id, registers, tags, source, version FROM device_templates "
    "WHERE id = ?1";
// INSERT OR REPLACE makes a save under an id that already exists overwrite that row, whatever its
// source was, and the new row carries the source bound by store.
constexpr const char* kSave =
    "INSERT OR REPLACE INTO device_templates (id, manufacturer, model, description, category, "
    "protocol, default_baud, default_parity, default_slave_id, registers, tags, source, version) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";
constexpr const char* kSourceOf = "SELECT source FROM device_templates WHERE id = ?1";
constexpr const char* kDelete = "DELETE FROM device_templates WHERE id = ?1";

// Stores the template as a user template under `id`; the list texts are made before the lock.
CommandResult store(Guarded<db::DbState>& db, const DeviceTemplate& t, const std::string& id) {
  const TemplateColumns columns(t);
  // The binder puts the given id and the source "user" in place of the template's own id and
  // source.
  return templates::store_row(db, kSave, id,
                              [&](db::Statement& stmt) { return columns.bind(stmt, id, "user"); });
}

std::optional<DeviceTemplate> load(Guarded<db::DbState>& db, const std::string& id,
                                   std::string& failure) {
  // When no row matches, failure is filled with a message that starts with "Template not found: ".
  return templates::load_by_id(db, kLoad, id, "Template not found: ", template_from_row, failure);
}

// Answers a JSON array of template summaries, sorted by manufacturer and then model, optionally
// filtered by category and by a case-folded substring search.
CommandResult list_templates(Args& args, Context& ctx) {
  const auto search = args.optional_text("search");
  const auto category = args.optional_text("category");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // The statement is made of fixed fragments only; the filters are bound. A % or _ in the
  // search keeps its LIKE meaning.
  std::string sql = kListBase;
  std::vector<std::string> params;
  // A missing or empty category, or the value "all", applies no category filter.
  if (category && !category->empty() && *category != "all") {
    sql += kCategoryFilter;
    params.push_back(*category);
  }
  if (search && !search->empty()) {
    sql += kSearchFilter;
    // The search is lower-cased with lower_full and wrapped in %, so "ABB" becomes "%abb%".
    const std::string pattern = "%" + lower_full(*search) + "%";
    params.insert(params.end(), 4, pattern);
  }
  sql += kListOrder;

  Json out = Json::array();
  // The lock is held from prepare until the function returns, which covers the whole row loop.
  std::lock_guard lock(db->mutex);
  db::Database& conn = db->value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  if (!stmt) return fail("DB error: " + error);
  // SQLite parameters count from 1, so params[0] binds to index 1.
  for (size_t k = 0; k < params.size(); ++k)
    if (stmt.bind_text(static_cast<int>(k + 1), params[k]) != SQLITE_OK)
      return fail("DB error: " + conn.error());
  // A row that does not convert is left out; a failure while stepping fails the list.
  const auto failure = conn.each_row(stmt, [&](const db::Statement& row) {
    std::string skipped;
    // The conversion failure text is discarded and only the row is dropped.
    if (auto summary = summary_from_row(row, skipped)) out.push_back(to_json(*summary));
  });
  if (failure) return fail("DB error: " + *failure);
  return ok(std::move(out));
}

CommandResult load_template(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string failure;
  auto tmpl = load(*db, *id, failure);
  if (!tmpl) return fail(failure);
  return ok(to_json(*tmpl));
}

CommandResult save_user_template(Args& args, Context& ctx) {
  auto tmpl = args.record<DeviceTemplate>("template", template_from_value);
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  // An empty id gets a fresh random id, so every save without an id creates a new row.
  const std::string id = tmpl->id.empty() ? templates::random_id() : tmpl->id;
  return store(*db, *tmpl, id);
}

CommandResult delete_user_template(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // Lookup and delete under one hold of the lock, so the row cannot change in between.
  std::lock_guard lock(db->mutex);
  db::Database& conn = db->value.conn;
  std::string error;
  db::Statement lookup = conn.prepare(kSourceOf, error);
  if (!lookup) return fail("Not found: " + error);
  std::string failure;
  // When no row has this id, the failure text begins with "Not found: ".
  if (!templates::step_to_row(conn, lookup, *id, "Not found: ", failure)) return fail(failure);
  templates::RowColumns row(lookup);
  const std::string source = row.text(0, "source");
  if (row.failure()) return fail("Not found: " + *row.failure());
  if (source == "builtin") return fail("Cannot delete built-in templates");
  // An empty Statement replaces the lookup, releasing it before the delete runs on the same
  // connection.
  lookup = db::Statement();
  return templates::delete_by_id(conn, kDelete, *id);
}

// Parses the "json" text as a full template, and every key is required.
CommandResult import_template(Args& args, Context& ctx) {
  const auto text = args.text("json");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string fault;
  auto tmpl = template_from_text(*text, fault);
  if (!tmpl) return fail("Invalid JSON: " + fault);
  // An import is always a new user template, whatever the text says.
  tmpl->id = templates::random_id();
  tmpl->source = "user";
  return store(*db, *tmpl, tmpl->id);
}

// Answers the template as one pretty-printed JSON string, not as a JSON object.
CommandResult export_template(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string failure;
  auto tmpl = load(*db, *id, failure);
  if (!tmpl) return fail(failure);
  return ok(json::write_pretty(to_json(*tmpl)));
}

}  // namespace

// All six commands run as Runs::Task.
void register_template_commands(CommandTable& table) {
  table.add("list_templates", Runs::Task, list_templates);
  table.add("load_template", Runs::Task, load_template);
  table.add("save_user_template", Runs::Task, save_user_template);
  table.add("delete_user_template", Runs::Task, delete_user_template);
  table.add("import_template", Runs::Task, import_template);
  table.add("export_template", Runs::Task, export_template);
}

}  // namespace plovarin::device_templates
