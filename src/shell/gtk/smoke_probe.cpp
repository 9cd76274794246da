// Test-only hook for scripts/smoke-test.sh, active only with PLOVARIN_SMOKE_PROBE=1: once the
// page has loaded, a few calls go through the real bridge, then the page tries to navigate
// away; the outcome is printed on standard error as one line "plovarin-smoke: {...}".
// SIGTERM then closes the window the way the user would.
#include "shell/gtk/smoke_probe.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace plovarin::shell {
namespace {

constexpr const char kCalls[] = R"js(
const bridge = window.__plovarin;
const outcome = async (cmd, args) => {
  try { return { ok: await bridge.invoke(cmd, args) }; } catch (e) { return { err: String(e) }; }
};
const root = document.getElementById('root');
for (let i = 0; i < 100 && root && root.childElementCount === 0; i++)
  await new Promise((r) => setTimeout(r, 50));
window.__smokeMark = 1;
return JSON.stringify({
  greet: await outcome('greet', { name: 'smoke' }),
  refused: await outcome('greet', {}),
  unknown: await outcome('no_such_command', {}),
  unicode: await outcome('greet', { name: '\u00e9\u20ac\u{1F600}\u2028' }),
  lone: await outcome('greet', { name: '\uD800x' }),
  task: await outcome('list_connections', {}),
  title: document.title,
  rendered: root ? root.childElementCount : -1,
  styles: document.styleSheets.length,
});
)js";

// The same scheme on another host would load at once if navigation were not refused.
constexpr const char kLeave[] = "location.assign('app://elsewhere/index.html'); 0";
constexpr const char kStayed[] =
    "JSON.stringify({location: location.href, kept: window.__smokeMark === 1})";
constexpr guint kSettleMs = 1000;

struct Probe {
  WebKitWebView* view;
  std::string calls;  // the JSON report of the calls
  bool started = false;
};

void print(const std::string& text) {
  std::fprintf(stderr, "plovarin-smoke: %s\n", text.c_str());
  std::fflush(stderr);
}

// The text of a finished script, or its error.
template <class Finish>
std::string script_text(GObject* view, GAsyncResult* result, Finish finish) {
  GError* error = nullptr;
  JSCValue* value = finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::string text = std::string("script failed: ") + (error ? error->message : "");
    g_clear_error(&error);
    return text;
  }
  gchar* chars = jsc_value_to_string(value);
  std::string text = chars ? chars : "";
  g_free(chars);
  g_object_unref(value);
  return text;
}

void on_stayed(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const std::string stayed = script_text(view, result, webkit_web_view_evaluate_javascript_finish);
  // Both texts are JSON objects: merge them into one.
  if (probe->calls.size() > 2 && stayed.size() > 2 && probe->calls.back() == '}' &&
      stayed.front() == '{')
    print(probe->calls.substr(0, probe->calls.size() - 1) + "," + stayed.substr(1));
  else
    print(probe->calls + " " + stayed);
}

void on_calls_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->calls = script_text(view, result, webkit_web_view_call_async_javascript_function_finish);
  webkit_web_view_evaluate_javascript(probe->view, kLeave, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  g_timeout_add(
      kSettleMs,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        webkit_web_view_evaluate_javascript(probe->view, kStayed, -1, nullptr, nullptr, nullptr,
                                            on_stayed, probe);
        return G_SOURCE_REMOVE;
      },
      probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (event != WEBKIT_LOAD_FINISHED || probe->started) return;
  probe->started = true;
  webkit_web_view_call_async_javascript_function(view, kCalls, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_calls_done, probe);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  print(std::string("load failed: ") + uri + ": " + error->message);
  return FALSE;
}

}  // namespace

void attach_smoke_probe(MainWindow& window) {
  auto* probe = new Probe{window.view()};  // lives as long as the window
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), probe);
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
