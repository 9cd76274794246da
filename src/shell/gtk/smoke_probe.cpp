// Test-only hook for scripts/smoke-test.sh, active only with PLOVARIN_SMOKE_PROBE=1: once the
// page has loaded, a few calls go through the real bridge and their answers are printed on
// standard error as one line "plovarin-smoke: {...}"; SIGTERM then closes the window the way
// the user would.
#include "shell/gtk/smoke_probe.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

namespace plovarin::shell {
namespace {

constexpr const char kProbe[] = R"js(
const bridge = window.__plovarin;
const outcome = async (cmd, args) => {
  try { return { ok: await bridge.invoke(cmd, args) }; } catch (e) { return { err: String(e) }; }
};
const root = document.getElementById('root');
for (let i = 0; i < 100 && root && root.childElementCount === 0; i++)
  await new Promise((r) => setTimeout(r, 50));
const report = {
  greet: await outcome('greet', { name: 'smoke' }),
  refused: await outcome('greet', {}),
  unknown: await outcome('no_such_command', {}),
  task: await outcome('list_connections', {}),
  title: document.title,
  rendered: root ? root.childElementCount : -1,
  styles: document.styleSheets.length,
};
return JSON.stringify(report);
)js";

void print(const char* text) {
  std::fprintf(stderr, "plovarin-smoke: %s\n", text);
  std::fflush(stderr);
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    print(error ? error->message : "probe failed");
    g_clear_error(&error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  print(text);
  g_free(text);
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kProbe, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_probe_done, nullptr);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  std::fprintf(stderr, "plovarin-smoke: load failed: %s: %s\n", uri, error->message);
  std::fflush(stderr);
  return FALSE;
}

}  // namespace

void attach_smoke_probe(MainWindow& window) {
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window.view(), "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer data) -> gboolean {
        static_cast<MainWindow*>(data)->close();
        return G_SOURCE_REMOVE;
      },
      &window);
}

}  // namespace plovarin::shell
