#include "lib/dispatcher.hpp"

#include <exception>
#include <memory>
#include <optional>

#include "commands/connection/app_state.hpp"

namespace plovarin {

CommandResult Dispatcher::run(const std::string& name, const Command& command, const Json* args,
                              bool holds_registry) {
  Args decoder(name, args);
  Context context(state_, events_, holds_registry);
  CommandResult result;
  try {
    result = command.handler(decoder, context);
  } catch (const std::exception& e) {
    result = fail(std::string("Internal error in ") + name + ": " + e.what());
  } catch (...) {
    result = fail(std::string("Internal error in ") + name);
  }
  // A refused argument always wins over whatever the handler made of it.
  if (decoder.refusal()) result = fail(*decoder.refusal());
  return result;
}

void Dispatcher::finished() {
  std::lock_guard guard(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool Dispatcher::invoke(const std::string& name, const Json* args, ReplyFn reply) {
  const Command* command = table_.find(name);
  if (!command) return false;
  if (command->runs == Runs::MainThread) {
    reply(run(name, *command, args, false));
    return true;
  }
  std::optional<Json> owned;
  if (args) owned = *args;
  {
    std::lock_guard guard(mutex_);
    ++running_;
  }
  const std::shared_ptr<connection::AppState> registry =
      command->runs == Runs::Registry ? state_.app_state : nullptr;
  if (!registry) {
    pool_.submit([this, name, command, owned = std::move(owned), reply = std::move(reply)] {
      reply(run(name, *command, owned ? &*owned : nullptr, false));
      finished();
    });
    return true;
  }
  // The place in the queue is taken now, so registry calls run in the order they came.
  auto job = [this, name, command, owned = std::move(owned), reply = std::move(reply), registry] {
    CommandResult result = run(name, *command, owned ? &*owned : nullptr, true);
    // Answered before the next call's turn, so replies keep the order too.
    reply(std::move(result));
    registry->map_mutex.unlock();
    finished();
  };
  registry->map_mutex.lock_async(
      [this, job = std::move(job)]() mutable { pool_.submit(std::move(job)); });
  return true;
}

bool Dispatcher::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock guard(mutex_);
  return idle_.wait_for(guard, timeout, [&] { return running_ == 0; });
}

}  // namespace plovarin
