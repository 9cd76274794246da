// Test-only hook for scripts/smoke-test.sh, active only with PLOVARIN_SMOKE_PROBE=1: once the
// page has loaded, a few calls go through the real bridge, the Edit menu's items act on a text
// field, then the page tries to navigate away; the outcome is printed on standard error as one
// line "plovarin-smoke: {...}". With PLOVARIN_SMOKE_PEER=PORT the probe also opens a link to
// that port on 127.0.0.1 and leaves reads waiting on it, so the window closes with work running.
// SIGTERM then closes the window the way the user would.
#include "shell/gtk/smoke_probe.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "lib/json.hpp"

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
  unserialisable: await (() => {
    try { return bridge.invoke('greet', { name: 1n }).then((ok) => ({ ok }), (e) => ({ err: e })); }
    catch (e) { return { threw: String(e) }; }
  })(),
  busy: peer > 0 ? await (async () => {
    const link = await outcome('connect_tcp', { ip: '127.0.0.1', port: peer, slaveId: 1 });
    // The peer never answers: each read holds the link until its own bound, one after another.
    if (link.ok) for (let i = 0; i < 20; i++)
      bridge.invoke('read_registers', { functionCode: 3, startAddress: 0, count: 1 }).catch(() => {});
    return link;
  })() : null,
  title: document.title,
  rendered: root ? root.childElementCount : -1,
  styles: document.styleSheets.length,
});
)js";

// A text field of its own for the Edit menu; each step records its value and selection.
constexpr const char kEditSetup[] = R"js(
const field = document.createElement('input');
field.id = 'smoke-edit';
field.value = 'smoke-edit';
document.body.appendChild(field);
field.focus();
window.__smokeEdit = [];
window.__smokeRecord = () => {
  const f = document.getElementById('smoke-edit');
  window.__smokeEdit.push([f.value, f.selectionEnd - f.selectionStart,
                           document.activeElement === f]);
};
0)js";

struct EditStep {
  const char* item;    // the Edit menu item activated first
  const char* script;  // run afterwards, in order with the editing command
};

constexpr const char kRecord[] = "window.__smokeRecord(); 0";
constexpr const char kRecordToEnd[] =
    "window.__smokeRecord(); { const f = document.getElementById('smoke-edit');"
    " f.setSelectionRange(f.value.length, f.value.length); } 0";

constexpr EditStep kEditSteps[] = {
    {nullptr, kEditSetup},   {"Select All", kRecord}, {"Copy", kRecordToEnd}, {"Paste", kRecord},
    {"Select All", kRecord}, {"Cut", kRecord},        {"Undo", kRecord},      {"Redo", kRecord},
};

// The same scheme on another host would load at once if navigation were not refused.
constexpr const char kLeave[] = "location.assign('app://elsewhere/index.html'); 0";
constexpr const char kStayed[] =
    "JSON.stringify({location: location.href, kept: window.__smokeMark === 1,"
    " edit: window.__smokeEdit})";
constexpr guint kSettleMs = 1000;

struct Probe {
  MainWindow& window;
  int peer;           // port of a silent peer on 127.0.0.1, or 0
  std::string calls;  // the JSON report of the calls
  std::string menu;   // the menu bar as JSON: [[title, [item, ...]], ...]
  size_t edit_step = 0;
  bool started = false;

  WebKitWebView* view() const { return window.view(); }
};

std::string label_of(GtkWidget* widget) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) return "-";
  const char* label =
      GTK_IS_MENU_ITEM(widget) ? gtk_menu_item_get_label(GTK_MENU_ITEM(widget)) : "";
  return label ? label : "";
}

// The item labelled `label` directly inside a menu or menu bar.
GtkWidget* find_item(GtkWidget* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* it = children; it && !found; it = it->next)
    if (label_of(GTK_WIDGET(it->data)) == label) found = GTK_WIDGET(it->data);
  g_list_free(children);
  return found;
}

// Each submenu with its item labels; a separator is "-" and an item with an accelerator
// carries it after a tab.
std::string describe_menu(GtkWidget* bar) {
  Json menus = Json::array();
  GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* t = titles; t; t = t->next) {
    Json items = Json::array();
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data));
    GList* entries = submenu ? gtk_container_get_children(GTK_CONTAINER(submenu)) : nullptr;
    for (GList* e = entries; e; e = e->next) {
      std::string text = label_of(GTK_WIDGET(e->data));
      GtkWidget* child = GTK_IS_BIN(e->data) ? gtk_bin_get_child(GTK_BIN(e->data)) : nullptr;
      guint key = 0;
      GdkModifierType mods{};
      if (child && GTK_IS_ACCEL_LABEL(child))
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
      if (key != 0) {
        gchar* accel = gtk_accelerator_name(key, mods);
        text += std::string("\t") + accel;
        g_free(accel);
      }
      items.push_back(text);
    }
    g_list_free(entries);
    menus.push_back(Json::array({label_of(GTK_WIDGET(t->data)), items}));
  }
  g_list_free(titles);
  return dump_json(menus);
}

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
  // Both texts are JSON objects: merge them into one, with the menu.
  if (probe->calls.size() > 2 && stayed.size() > 2 && probe->calls.back() == '}' &&
      stayed.front() == '{')
    print(probe->calls.substr(0, probe->calls.size() - 1) + "," +
          stayed.substr(1, stayed.size() - 2) + ",\"menu\":" + probe->menu + "}");
  else
    print(probe->calls + " " + stayed);
}

void try_to_leave(Probe* probe) {
  webkit_web_view_evaluate_javascript(probe->view(), kLeave, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  g_timeout_add(
      kSettleMs,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        webkit_web_view_evaluate_javascript(probe->view(), kStayed, -1, nullptr, nullptr, nullptr,
                                            on_stayed, probe);
        return G_SOURCE_REMOVE;
      },
      probe);
}

// Activates the next Edit menu item, then runs its script; the view runs both in this order.
void next_edit_step(GObject*, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(probe->view(), result, &error);
    if (value) g_object_unref(value);
    g_clear_error(&error);
  }
  if (probe->edit_step == std::size(kEditSteps)) {
    try_to_leave(probe);
    return;
  }
  const EditStep& step = kEditSteps[probe->edit_step++];
  std::string script = step.script;
  if (step.item) {
    GtkWidget* edit = find_item(probe->window.menu_bar(), "Edit");
    GtkWidget* menu = edit ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(edit)) : nullptr;
    GtkWidget* item = menu ? find_item(menu, step.item) : nullptr;
    if (item)
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
    else
      script = "window.__smokeEdit.push(" + dump_json(Json(std::string("no item ") + step.item)) +
               "); 0";
  }
  webkit_web_view_evaluate_javascript(probe->view(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      next_edit_step, probe);
}

void on_calls_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->calls = script_text(view, result, webkit_web_view_call_async_javascript_function_finish);
  probe->menu = describe_menu(probe->window.menu_bar());
  next_edit_step(nullptr, nullptr, probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (event != WEBKIT_LOAD_FINISHED || probe->started) return;
  probe->started = true;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "peer", "i", probe->peer);
  webkit_web_view_call_async_javascript_function(view, kCalls, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, on_calls_done, probe);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  print(std::string("load failed: ") + uri + ": " + error->message);
  return FALSE;
}

}  // namespace

void attach_smoke_probe(MainWindow& window) {
  const char* peer = g_getenv("PLOVARIN_SMOKE_PEER");
  auto* probe = new Probe{window, peer ? std::atoi(peer) : 0};  // lives as long as the window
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
