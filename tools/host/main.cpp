// The back end on standard input and output: one JSON request per line in, one reply or
// event per line out. Used by tests, the browser harness and benchmarks.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <variant>

#include "lib/setup.hpp"
#include "shell/bridge_core.hpp"

namespace {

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
  static std::mutex out_mutex;
  static shell::BridgeCore core(table, state, [](std::string line) {
    std::lock_guard guard(out_mutex);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    core.handle_message(line);
  }
  // Let running calls answer; every Modbus wait is bounded, so this ends.
  core.dispatcher().wait_idle(std::chrono::seconds(30));
  std::fflush(stdout);
  std::_Exit(0);
}
