#include "shell/gtk/run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/setup.hpp"
#include "shell/assets.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/smoke_probe.hpp"

namespace plovarin {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

void* build_context(void* slot) {
  try {
    static_cast<std::optional<shell::AppContext>*>(slot)->emplace(
        shell::generated_context(shell::embedded_assets()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
  }
  return nullptr;
}

// The context is built on a thread of its own with a large stack; the main thread waits.
shell::AppContext* make_context() {
  auto* slot = new std::optional<shell::AppContext>();
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, slot);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!*slot) fatal("failed to create the generated application context");
  return &**slot;
}

}  // namespace

void run() {
  // Made once and never destroyed: threads may use them until the process ends.
  auto* state = new ManagedState(make_managed_state());
  auto* table = new CommandTable(make_command_table());
  const shell::AppContext* context = make_context();

  if (!gtk_init_check(nullptr, nullptr))
    fatal("error while running the application: cannot open the display");
  auto* window = new shell::MainWindow(*context, *state, *table);
  window->open();
  const char* probe = g_getenv("PLOVARIN_SMOKE_PROBE");
  if (probe && std::string_view(probe) == "1") shell::attach_smoke_probe(*window);

  // The set-up step runs before the loop, so no page message is dispatched before it ends.
  const char* user_data = g_get_user_data_dir();
  auto setup = user_data ? run_setup(shell::app_data_dir(user_data, *context))
                         : run_setup("", "no per-user data directory");
  if (auto* failure = std::get_if<SetupFailure>(&setup)) fatal(failure->report());
  state->db_state = std::get<0>(std::move(setup));

  gtk_main();
  // Running commands, scans and logging sessions end with the process; nothing is flushed.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace plovarin
