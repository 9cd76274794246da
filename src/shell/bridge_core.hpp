#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "lib/dispatcher.hpp"

namespace plovarin::shell {

// The back-end half of the page bridge, shared by the window and the host: it takes one
// message text `{"id":N,"cmd":"...","args":{...}}`, serves the event pair of shell commands
// itself, refuses every other "plugin:" name, hands the rest to the dispatcher, and writes
// each reply and event as one JSON text through `send` (which must keep the order it is
// called in and may be called from any thread).
class BridgeCore : public EventSink {
 public:
  using SendFn = std::function<void(std::string)>;

  BridgeCore(const CommandTable& table, ManagedState& state, SendFn send)
      : dispatcher_(table, state, *this), send_(std::move(send)) {}

  void handle_message(std::string_view text);
  void emit(const std::string& event, const Json& payload) override;

  Dispatcher& dispatcher() { return dispatcher_; }

 private:
  void reply(const Json& id, const CommandResult& result);
  CommandResult listen(const Json& args);
  CommandResult unlisten(const Json& args);

  Dispatcher dispatcher_;
  SendFn send_;
  std::mutex listeners_mutex_;
  uint32_t next_event_id_ = 1;
  std::multimap<std::string, uint32_t> listeners_;  // event name -> subscription number
};

// True for a name of letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view name);

}  // namespace plovarin::shell
