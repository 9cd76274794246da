#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "lib/command.hpp"
#include "lib/worker_pool.hpp"

namespace plovarin {

using ReplyFn = std::function<void(CommandResult)>;

// Routes one command call to its handler. Main-thread commands run inside `invoke`; every
// other command runs on a worker of the pool and replies when it ends; a registry command
// first waits for its place in the registry's queue, which it takes inside `invoke`. Every
// call that `invoke` accepts is answered exactly once.
class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, ManagedState& state, EventSink& events)
      : table_(table), state_(state), events_(events) {}

  // False when the name is unknown: the call has not been answered.
  // `args` is null when the call carried a raw payload instead of JSON.
  bool invoke(const std::string& name, const Json* args, ReplyFn reply);

  // Waits until no task command is running, or the time-out passes. True when idle.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  CommandResult run(const std::string& name, const Command& command, const Json* args,
                    bool holds_registry);
  void finished();

  const CommandTable& table_;
  ManagedState& state_;
  EventSink& events_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_ = 0;
  WorkerPool pool_;  // last: its workers are gone before the members above
};

}  // namespace plovarin
