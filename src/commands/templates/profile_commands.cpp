/*
 * Implements the six profile commands on the profiles table and registers them as task commands.
 * Each command first gathers its arguments and the database state, then returns the first refusal
 * before touching the database. Saving and importing both go through store, which writes under the
 * lock inside store_row. Loading and exporting both go through load, which reads under the lock
 * inside load_by_id. Listing and deleting take the state's mutex themselves.
 */
#include "commands/templates/profile_commands.hpp"

#include <mutex>

#include "commands/templates/connection_profile.hpp"
#include "commands/templates/keyed_rows.hpp"
#include "commands/templates/random_id.hpp"
#include "commands/templates/row_columns.hpp"
#include "db/db_state.hpp"
#include "json/writer.hpp"

namespace plovarin::templates {
namespace {

// Listing sorts by name; loading picks one row by id, bound as ?1.
const std::string kList = std::string("SELECT ") + kProfileColumns + " FROM profiles ORDER BY name";
const std::string kLoad = std::string("SELECT ") + kProfileColumns + " FROM profiles WHERE id = ?1";
// With INSERT OR REPLACE, a save whose id clashes with a unique key on the table replaces the
// stored row instead of failing.
constexpr const char* kSave =
    "INSERT OR REPLACE INTO profiles (id, name, conn_type, tcp_ip, tcp_port, rtu_port, rtu_baud, "
    "rtu_parity, rtu_stop_bits, slave_id, registers) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10, ?11)";
constexpr const char* kDelete = "DELETE FROM profiles WHERE id = ?1";

// Turns an optional narrow integer into the optional int64 the binder takes. An empty optional
// stays empty, so its column is bound as NULL.
template <class T>
std::optional<int64_t> widen(const std::optional<T>& value) {
  return value ? std::optional<int64_t>(*value) : std::nullopt;
}

// Writes all eleven columns in one statement; the register text is made before the lock.
CommandResult store(Guarded<db::DbState>& db, const ConnectionProfile& p, const std::string& id) {
  const std::string registers = json::write_compact(logging::to_json(p.registers));
  return store_row(db, kSave, id, [&](db::Statement& stmt) {
    // The array is built before any code is checked, so all eleven binds run. The first code that
    // is not SQLITE_OK then makes store_row fail with the connection's error text.
    const int bound[] = {
        stmt.bind_text(1, id),
        stmt.bind_text(2, p.name),
        stmt.bind_text(3, p.conn_type),
        stmt.bind_optional_text(4, p.tcp_ip),
        stmt.bind_optional_int64(5, widen(p.tcp_port)),
        stmt.bind_optional_text(6, p.rtu_port),
        stmt.bind_optional_int64(7, widen(p.rtu_baud)),
        stmt.bind_optional_text(8, p.rtu_parity),
        stmt.bind_optional_int64(9, widen(p.rtu_stop_bits)),
        stmt.bind_int64(10, p.slave_id),
        stmt.bind_text(11, registers),
    };
    for (int rc : bound)
      if (rc != SQLITE_OK) return false;
    return true;
  });
}

// The stored profile, or the failure text of loading it.
std::optional<ConnectionProfile> load(Guarded<db::DbState>& db, const std::string& id,
                                      std::string& failure) {
  return load_by_id(db, kLoad, id, "Profile not found: ", profile_from_row, failure);
}

CommandResult list_profiles(Args& args, Context& ctx) {
  // Arguments and state are gathered first and any refusal is checked once. Only after that check
  // are the results dereferenced.
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  Json out = Json::array();
  // The lock is held for both preparing and stepping, so no other command uses the connection
  // while rows are read.
  std::lock_guard lock(db->mutex);
  db::Database& conn = db->value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(kList, error);
  if (!stmt) return fail("DB error: " + error);
  // A row that does not convert is left out; a failure while stepping fails the list.
  const auto failure = conn.each_row(stmt, [&](const db::Statement& row) {
    std::string skipped;
    if (auto profile = profile_from_row(row, skipped)) out.push_back(to_json(*profile));
  });
  if (failure) return fail("DB error: " + *failure);
  return ok(std::move(out));
}

CommandResult save_profile(Args& args, Context& ctx) {
  auto profile = args.record<ConnectionProfile>("profile", profile_from_value);
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  // A profile without an id gets a fresh random one. A profile with an id overwrites the row under
  // it. Either way, store answers with the id that was used.
  const std::string id = profile->id ? *profile->id : random_id();
  return store(*db, *profile, id);
}

CommandResult load_profile(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string failure;
  auto profile = load(*db, *id, failure);
  if (!profile) return fail(failure);
  return ok(to_json(*profile));
}

CommandResult delete_profile(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::lock_guard lock(db->mutex);
  // Deleting an id that has no row still succeeds, because delete_by_id checks only the step's
  // result code.
  return delete_by_id(db->value.conn, kDelete, *id);
}

CommandResult import_profile(Args& args, Context& ctx) {
  const auto text = args.text("json");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string fault;
  auto profile = profile_from_text(*text, fault);
  if (!profile) return fail("Invalid JSON: " + fault);
  // An imported profile is always a new one, whatever id the text carried.
  const std::string id = random_id();
  // Only the id parameter reaches the id column; setting the member here keeps the profile
  // consistent with it.
  profile->id = id;
  return store(*db, *profile, id);
}

CommandResult export_profile(Args& args, Context& ctx) {
  const auto id = args.text("id");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::string failure;
  auto profile = load(*db, *id, failure);
  if (!profile) return fail(failure);
  // Export answers with indented JSON text, whereas load_profile answers with the JSON value
  // itself.
  return ok(json::write_pretty(to_json(*profile)));
}

}  // namespace

void register_profile_commands(CommandTable& table) {
  table.add("list_profiles", Runs::Task, list_profiles);
  table.add("save_profile", Runs::Task, save_profile);
  table.add("load_profile", Runs::Task, load_profile);
  table.add("delete_profile", Runs::Task, delete_profile);
  table.add("import_profile", Runs::Task, import_profile);
  table.add("export_profile", Runs::Task, export_profile);
}

}  // namespace plovarin::templates
