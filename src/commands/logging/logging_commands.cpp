/*
 * Implements the six logging commands over the log store, the connection registry and the table of
 * running sessions. start_logging writes the session row, puts a fresh stop flag into the running
 * table and only then starts the polling thread, which keeps its own copy of the flag.
 * stop_logging sets that flag and drops the entry, so the thread ends on its next check and writes
 * the end time itself. The read, delete and export commands each make one store call and turn its
 * failure text into the command's failure. Every command reads all its arguments before it checks
 * for a refusal, so the optionals are dereferenced only after that check.
 */
#include "commands/logging/logging_commands.hpp"

#include <mutex>

#include "commands/connection/app_state.hpp"
#include "commands/logging/export_file.hpp"
#include "commands/logging/export_text.hpp"
#include "commands/logging/log_store.hpp"
#include "commands/logging/logging_state.hpp"
#include "commands/logging/polling_task.hpp"
#include "commands/templates/random_id.hpp"

namespace plovarin::logging {
namespace {

// get_log_data passes this when the caller gives no limit, so the store's unlimited case is never
// reached from this command.
constexpr uint32_t kDefaultLimit = 10000;

// How the session list names the link: "TCP ip:port", "RTU port @ baud", "ASCII port @ baud".
std::string connection_text(const connection::ConnectionType& transport) {
  if (const auto* tcp = std::get_if<connection::Tcp>(&transport))
    return "TCP " + tcp->ip + ":" + std::to_string(tcp->port);
  const bool rtu = std::holds_alternative<connection::Rtu>(transport);
  // Rtu is read through its SerialParams base and any other non-Tcp type as Ascii, so port "COM3"
  // at 9600 baud on RTU reads "RTU COM3 @ 9600".
  const connection::SerialParams& serial =
      rtu ? static_cast<const connection::SerialParams&>(std::get<connection::Rtu>(transport))
          : std::get<connection::Ascii>(transport);
  return (rtu ? "RTU " : "ASCII ") + serial.port_name + " @ " + std::to_string(serial.baud_rate);
}

std::optional<std::string> link_text(connection::AppState& registry, const std::string& id) {
  // The map is locked only for the lookup and the text, not for the rest of start_logging.
  std::lock_guard lock(registry.map_mutex);
  const connection::ConnectionInner* inner = registry.find(id);
  if (!inner) return std::nullopt;
  return connection_text(inner->transport);
}

CommandResult start_logging(Args& args, Context& ctx) {
  const auto connection_id = args.text("connectionId");
  const auto registers =
      args.record<std::vector<RegisterConfig>>("registers", register_list_from_value);
  const auto interval_ms = args.u32("intervalMs");
  const auto session_name = args.text("sessionName");
  auto registry = ctx.app_state(args, "appState");
  auto db = ctx.db_state(args);
  auto running = ctx.logging_state(args);
  if (args.refusal()) return fail(*args.refusal());

  const std::string session_id = templates::random_id();
  const auto info = link_text(*registry, *connection_id);
  // The link is checked before any row is written, so an unknown connection id leaves nothing in
  // the store.
  if (!info) return fail(connection::kConnectionNotFound);
  if (auto failed = insert_session(*db, session_id, *session_name, now_millis(), *info))
    return fail(*failed);

  // Shared with the thread: the table entry is erased on stop, but the thread's copy keeps the
  // flag alive.
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(running->mutex);
    running->value.running_sessions[session_id] = stop_flag;
  }
  // The flag is in the table before the thread starts, so a stop that comes at once still finds
  // it.
  auto failed =
      start_polling_task(PollingSession{registry, db, &ctx.events(), session_id, *connection_id,
                                        *registers, *interval_ms, stop_flag});
  if (failed) {
    std::lock_guard lock(running->mutex);
    running->value.running_sessions.erase(session_id);
    return fail(*failed);
  }
  return ok(session_id);
}

CommandResult stop_logging(Args& args, Context& ctx) {
  const auto session_id = args.text("sessionId");
  auto running = ctx.logging_state(args);
  if (args.refusal()) return fail(*args.refusal());
  std::lock_guard lock(running->mutex);
  auto& sessions = running->value.running_sessions;
  // An id that is unknown or already stopped is no error.
  if (const auto it = sessions.find(*session_id); it != sessions.end()) {
    // The thread sees the flag before its next register or round, so it may still finish its sleep
    // before it writes the end time.
    it->second->store(true);
    sessions.erase(it);
  }
  return ok();
}

CommandResult list_log_sessions(Args& args, Context& ctx) {
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  auto listed = list_sessions(*db);
  if (auto* failed = std::get_if<std::string>(&listed)) return fail(*failed);
  Json out = Json::array();
  for (const LogSession& session : std::get<0>(listed)) out.push_back(to_json(session));
  return ok(std::move(out));
}

CommandResult get_log_data(Args& args, Context& ctx) {
  LogQuery query;
  const auto session_id = args.text("sessionId");
  query.start_time = args.optional_i64("startTime");
  query.end_time = args.optional_i64("endTime");
  query.limit = args.optional_u32("limit").value_or(kDefaultLimit);
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  query.session_id = *session_id;
  auto found = query_entries(*db, query);
  if (auto* failed = std::get_if<std::string>(&found)) return fail(*failed);
  Json out = Json::array();
  for (const LogEntry& entry : std::get<0>(found)) out.push_back(to_json(entry));
  return ok(std::move(out));
}

CommandResult delete_log_session(Args& args, Context& ctx) {
  const auto session_id = args.text("sessionId");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());
  if (auto failed = delete_session(*db, *session_id)) return fail(*failed);
  return ok();
}

CommandResult export_log(Args& args, Context& ctx) {
  const auto session_id = args.text("sessionId");
  const auto format = args.text("format");
  const auto path = args.text("path");
  auto db = ctx.db_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // The lock is held for the query only; the text is made and written without it.
  auto found = query_samples(*db, *session_id);
  if (auto* failed = std::get_if<std::string>(&found)) return fail(*failed);
  const SampleTable& samples = std::get<0>(found);
  // The format is checked only after the query, so an unknown format still costs one read of the
  // samples.
  bool (*writer)(const SampleTable&, const TextSink&) = nullptr;
  if (*format == "json")
    writer = write_json;
  else if (*format == "csv")
    writer = write_csv;
  else
    return fail("Unknown format: " + *format);

  auto target = export_target(*path);
  if (auto* failed = std::get_if<std::string>(&target)) return fail(*failed);
  // The chosen writer fills the sink that replace_file gives for the resolved target.
  if (auto failed = replace_file(std::get<0>(target),
                                 [&](const TextSink& sink) { return writer(samples, sink); }))
    return fail(*failed);
  return ok();
}

}  // namespace

void register_logging_commands(CommandTable& table) {
  table.add("start_logging", Runs::Task, start_logging);
  table.add("stop_logging", Runs::Task, stop_logging);
  table.add("list_log_sessions", Runs::Task, list_log_sessions);
  table.add("get_log_data", Runs::Task, get_log_data);
  table.add("delete_log_session", Runs::Task, delete_log_session);
  table.add("export_log", Runs::Task, export_log);
}

}  // namespace plovarin::logging
