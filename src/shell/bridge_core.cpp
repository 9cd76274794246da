/*
 * Answers messages from the web page and sends events to it. handle_message parses each text as
 * JSON, routes the two plugin:event commands to listen and unlisten and every other command to the
 * dispatcher, and reply wraps each result in an object with id and either ok or err, passed to
 * send_. listen and unlisten share the listener map of event names and ids under listeners_mutex_,
 * which emit reads to decide whether an event is sent at all.
 */
#include "shell/bridge_core.hpp"

namespace plovarin::shell {

bool valid_event_name(std::string_view name) {
  // Empty names are refused, and one character outside ASCII letters, digits and - / : _ refuses
  // the whole name.
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void BridgeCore::reply(const Json& id, const CommandResult& result) {
  Json message = Json::object();
  message["id"] = id;
  // Only one of err and ok is written: err when the result has an error.
  if (result.error)
    message["err"] = *result.error;
  else
    message["ok"] = result.value;
  send_(dump_json(message));
}

CommandResult BridgeCore::listen(const Json& args) {
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
    return fail("invalid args `event` for command `listen`: expected a string");
  const std::string event = args["event"].get<std::string>();
  if (!valid_event_name(event))
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  if (!args.contains("handler") || !args["handler"].is_number_unsigned())
    return fail("invalid args `handler` for command `listen`: expected a callback id");
  std::lock_guard guard(listeners_mutex_);
  // Each listen gets a new id from the counter, also for an event already listened to; the page
  // passes it back to unlisten.
  const uint32_t id = next_event_id_++;
  listeners_.emplace(event, id);
  return ok(id);
}

CommandResult BridgeCore::unlisten(const Json& args) {
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
    return fail("invalid args `event` for command `unlisten`: expected a string");
  if (!args.contains("eventId") || !args["eventId"].is_number_unsigned())
    return fail("invalid args `eventId` for command `unlisten`: expected a number");
  const std::string event = args["event"].get<std::string>();
  const uint64_t id = args["eventId"].get<uint64_t>();
  std::lock_guard guard(listeners_mutex_);
  auto [first, last] = listeners_.equal_range(event);
  // Only the first listener with this id is removed; an unknown event or id still answers ok.
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      listeners_.erase(it);
      break;
    }
  }
  return ok();
}

void BridgeCore::emit(const std::string& event, const Json& payload) {
  {
    std::lock_guard guard(listeners_mutex_);
    // The lock is released before sending, so send_ never runs while listeners_mutex_ is held; one
    // message goes out however many listeners there are.
    if (listeners_.find(event) == listeners_.end()) return;
  }
  // Written around the payload rather than copying it into a message object: a register
  // scan sends one event per value.
  send_("{\"event\":" + dump_json(Json(event)) + ",\"payload\":" + dump_json(payload) + "}");
}

void BridgeCore::handle_message(std::string_view text) {
  Json message;
  // Unparsable text, non-object messages and messages without a numeric id are dropped without a
  // reply.
  if (!parse_json_lenient(text, message) || !message.is_object()) return;
  const auto id_it = message.find("id");
  if (id_it == message.end() || !id_it->is_number()) return;  // nothing to answer to
  const Json id = *id_it;
  const auto cmd_it = message.find("cmd");
  if (cmd_it == message.end() || !cmd_it->is_string()) {
    reply(id, fail("invalid message: missing command name"));
    return;
  }
  const std::string cmd = cmd_it->get<std::string>();
  const auto args_it = message.find("args");
  // Missing args count as an empty object, so commands give the same argument errors as for {}.
  const Json args = args_it == message.end() ? Json::object() : *args_it;

  // Of the plugin: commands only the two event ones are served; any other is refused.
  if (cmd.rfind("plugin:", 0) == 0) {
    if (cmd == "plugin:event|listen")
      reply(id, listen(args));
    else if (cmd == "plugin:event|unlisten")
      reply(id, unlisten(args));
    else
      reply(id, fail(cmd + " not allowed"));
    return;
  }
  const bool known =
      dispatcher_.invoke(cmd, &args, [this, id](CommandResult result) { reply(id, result); });
  if (!known) reply(id, fail("command " + cmd + " not found"));
}

}  // namespace plovarin::shell
