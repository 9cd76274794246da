#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "lib/args.hpp"
#include "lib/json.hpp"
#include "lib/managed_state.hpp"

namespace plovarin {

// What a command answers: a JSON value, or an error text.
struct CommandResult {
  Json value;
  std::optional<std::string> error;
};

inline CommandResult ok(Json value = nullptr) {
  return {std::move(value), std::nullopt};
}
inline CommandResult fail(std::string text) {
  return {nullptr, std::move(text)};
}

// Sends a named event with a JSON payload to every listener of the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

// What a handler receives besides its arguments: the registered state and the app handle.
class Context {
 public:
  Context(ManagedState& state, EventSink& events, bool holds_registry = false)
      : state_(state), events_(events), holds_registry_(holds_registry) {}

  // Each accessor refuses the call (through `args`) when its state is not registered.
  std::shared_ptr<connection::AppState> app_state(Args& args, const char* key = "state");
  std::shared_ptr<Guarded<discovery::ScanState>> scan_state(Args& args);
  std::shared_ptr<Guarded<logging::LoggingState>> logging_state(Args& args);
  std::shared_ptr<Guarded<db::DbState>> db_state(Args& args);

  void emit(const std::string& event, const Json& payload) { events_.emit(event, payload); }
  // The sink itself, for a background task that sends events after its command answered;
  // it lives as long as the process.
  EventSink& events() { return events_; }

  // True while a `Runs::Registry` command runs: the dispatcher holds `connection_map` for it.
  bool holds_registry() const { return holds_registry_; }

 private:
  ManagedState& state_;
  EventSink& events_;
  bool holds_registry_;
};

// A handler decodes its arguments in order, then returns `fail(*args.refusal())` when any was
// refused, before it does anything else.
using Handler = std::function<CommandResult(Args&, Context&)>;

// MainThread: inside the dispatch call. Task: on a worker thread. Registry: on a worker once
// the call's place in the queue of `connection_map`, taken when it is dispatched, comes up;
// the lock is held for the whole handler and its reply, so these calls are served and
// answered in the order they were sent.
enum class Runs { MainThread, Task, Registry };

struct Command {
  Runs runs;
  Handler handler;
};

class CommandTable {
 public:
  void add(const std::string& name, Runs runs, Handler handler) {
    commands_[name] = Command{runs, std::move(handler)};
  }
  const Command* find(const std::string& name) const {
    const auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  size_t size() const { return commands_.size(); }

 private:
  std::unordered_map<std::string, Command> commands_;
};

// The table with every command the program serves.
CommandTable make_command_table();

}  // namespace plovarin
