// The back end on standard input and output: one JSON request per line in, one reply or
// event per line out. Used by tests, the browser harness and benchmarks.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "lib/setup.hpp"
#include "shell/bridge_core.hpp"

namespace {

// Lines out, in the order given, written by one thread: whatever has queued up while a write
// was under way goes out in the next single write, so a burst of events (a register scan
// reports every value) costs a few system calls rather than one per line. A full queue makes
// the sender wait, so a reader that falls behind slows the senders instead of growing memory.
class OutputQueue {
 public:
  void push(std::string line) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return pending_.size() < kMaxPending; });
    pending_ += line;
    pending_ += '\n';
    ready_.notify_one();
  }

  // Writes until `close` and then what is left.
  void run() {
    std::string writing;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pending_.empty() || closed_; });
        if (pending_.empty()) return;
        writing.swap(pending_);
        room_.notify_all();
      }
      std::fwrite(writing.data(), 1, writing.size(), stdout);
      std::fflush(stdout);
      writing.clear();
    }
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

 private:
  static constexpr size_t kMaxPending = 64 << 10;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::string pending_;
  bool closed_ = false;
};

int usage() {
  std::fputs("usage: diagnostics-host --data-dir DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plovarin;
  std::string data_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc)
      data_dir = argv[++i];
    else
      return usage();
  }
  if (data_dir.empty()) return usage();

  static ManagedState state = make_managed_state();
  auto setup = run_setup(data_dir);
  if (auto* failure = std::get_if<SetupFailure>(&setup)) {
    std::fprintf(stderr, "%s\n", failure->report().c_str());
    return kFatalExitStatus;
  }
  state.db_state = std::get<0>(setup);

  static const CommandTable table = make_command_table();
  static OutputQueue output;
  std::thread writer([] { output.run(); });
  static shell::BridgeCore core(table, state,
                                [](std::string line) { output.push(std::move(line)); });

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    core.handle_message(line);
  }
  // Let running calls answer; every Modbus wait is bounded, so this ends.
  core.dispatcher().wait_idle(std::chrono::seconds(30));
  output.close();
  writer.join();
  std::_Exit(0);
}
