#include "lib/dispatcher.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace plovarin {

CommandResult Dispatcher::run(const std::string& name, const Command& command, const Json* args) {
  Args decoder(name, args);
  Context context(state_, events_);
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

bool Dispatcher::invoke(const std::string& name, const Json* args, ReplyFn reply) {
  const Command* command = table_.find(name);
  if (!command) return false;
  if (command->runs == Runs::MainThread) {
    reply(run(name, *command, args));
    return true;
  }
  std::optional<Json> owned;
  if (args) owned = *args;
  {
    std::lock_guard guard(mutex_);
    ++running_;
  }
  // Shared so that the call can still be answered when no thread can be started.
  auto answer = std::make_shared<ReplyFn>(std::move(reply));
  try {
    std::thread([this, name, command, owned = std::move(owned), answer] {
      CommandResult result = run(name, *command, owned ? &*owned : nullptr);
      (*answer)(std::move(result));
      std::lock_guard guard(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard guard(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }
    (*answer)(fail("Failed to start command " + name + ": " + e.what()));
  }
  return true;
}

bool Dispatcher::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock guard(mutex_);
  return idle_.wait_for(guard, timeout, [&] { return running_ == 0; });
}

}  // namespace plovarin
