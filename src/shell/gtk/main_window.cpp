/*
 * Builds the GTK main window around a WebKit view, serves the embedded page files under the "app"
 * scheme, and carries page messages to the BridgeCore. Replies and events from BridgeCore may come
 * from any thread; post() queues them under outgoing_mutex_, and a single idle callback on the
 * main loop hands them to the page in queue order through deliver(). open() must run before the
 * view is used: it creates view_, and on_destroy sets it back to null so that late deliveries and
 * menu edits do nothing. A navigation policy keeps the view on its own page.
 */
#include "shell/gtk/main_window.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "lib/json.hpp"

namespace plovarin::shell {
namespace {

// The bridge script comes in at build time and is injected into the top frame before any page
// script runs.
constexpr const char kBridgeScript[] =
#include "bridge_script.inc"
    ;

MainWindow* self_of(gpointer data) {
  return static_cast<MainWindow*>(data);
}

// A heap-owned hand-over to the main loop, released by the loop's destroy notify.
struct Delivery {
  MainWindow* window;
};

// Does nothing once on_destroy has cleared the view.
void execute_editing(MainWindow* self, const char* command) {
  if (self->view()) webkit_web_view_execute_editing_command(self->view(), command);
}

}  // namespace

// Every reply and event that BridgeCore sends goes through post(), whatever thread it is on.
MainWindow::MainWindow(const AppContext& context, ManagedState& state, const CommandTable& table)
    : context_(context), core_(table, state, [this](std::string line) { post(std::move(line)); }) {}

// Only the first post after a delivery schedules an idle source. For example, three posts from
// worker threads before the loop runs give one idle call, which sends all three lines in the order
// they were posted.
void MainWindow::post(std::string line) {
  bool schedule = false;
  {
    std::lock_guard guard(outgoing_mutex_);
    outgoing_.push_back(std::move(line));
    // std::exchange sets the flag and returns its old value, so only a caller that finds it false
    // schedules a delivery.
    schedule = !std::exchange(delivery_scheduled_, true);
  }
  if (!schedule) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Delivery*>(data)->window->deliver();
        return G_SOURCE_REMOVE;
      },
      new Delivery{this}, [](gpointer data) { delete static_cast<Delivery*>(data); });
}

// The whole queue is swapped out and the flag cleared under the lock before any sending. A post
// made while these lines are being sent therefore schedules a fresh delivery instead of being
// lost. Script evaluation runs without the lock held.
void MainWindow::deliver() {
  std::deque<std::string> lines;
  {
    std::lock_guard guard(outgoing_mutex_);
    lines.swap(outgoing_);
    delivery_scheduled_ = false;
  }
  if (!view_) return;  // the window is gone; the process is ending
  for (const std::string& line : lines) {
    // The message goes in as a JSON string literal that the bridge parses, never as script.
    const std::string script = "window.__plovarin.receive(" + dump_json(Json(line)) + ")";
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// The message is converted to a std::string before handling. Exceptions are caught and logged here
// so that none unwinds through GLib's C signal emission; a failed message gets no reply from this
// handler.
void MainWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the bridge posts texts only
  gchar* text = jsc_value_to_string(value);
  // A null conversion is handled as an empty message.
  const std::string message = text ? text : "";
  g_free(text);
  try {
    self_of(self)->core_.handle_message(message);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bridge: message dropped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "bridge: message dropped\n");
  }
}

// A missing asset and a failed unpack both end the request with G_IO_ERROR_NOT_FOUND. On success
// the unpacked bytes move into a heap string owned by the GBytes, and the free function deletes
// that string when the last reference drops.
void MainWindow::on_asset_request(WebKitURISchemeRequest* request, gpointer self) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = find_asset(self_of(self)->context_.assets, path ? path : "");
  auto bytes = asset ? unpack_asset(*asset) : std::nullopt;
  if (!bytes) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s: no such page file", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* owned = new std::string(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const auto size = static_cast<gint64>(g_bytes_get_size(data));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  // asset cannot be null here, because bytes has a value only when asset was found.
  webkit_uri_scheme_response_set_content_type(response, asset->media_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request keeps its own references, so the local ones are released right after finishing.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// Response decisions go to WebKit's default (FALSE). A navigation action to the page's own address
// is allowed. Every other decision is ignored, including a new-window request, even after that
// request has been handed to the desktop.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request with no address is checked as an empty string.
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A link that asks for a new window may open a web address in the desktop's browser; the
  // view itself never leaves the embedded page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && is_web_address(address)) {
    GError* error = nullptr;
    // A launch failure is only logged; the decision is still ignored below.
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      std::fprintf(stderr, "cannot open %s: %s\n", uri, error ? error->message : "");
      g_clear_error(&error);
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Quitting the loop makes run() end the process straight after gtk_main returns.
void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  // A delivery due in the same turn of the loop must not reach the view being torn down.
  self_of(self)->view_ = nullptr;
  gtk_main_quit();
}

// Records the fullscreen state for the Full Screen toggle. Returning FALSE lets other handlers see
// the event too.
gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  self_of(self)->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void MainWindow::add_item(GtkWidget* menu, const char* label,
                          void (*activate)(GtkMenuItem*, gpointer)) {
  // Plain labels without mnemonics or accelerators: every key combination belongs to the page.
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect(item, "activate", G_CALLBACK(activate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Six submenus are added in order: the product-named menu, File, Edit, View, Window and Help,
// which stays empty. Each handler gets the window as user data through add_item. The Edit items
// pass WebKit editing commands to the view.
GtkWidget* MainWindow::build_menu_bar() {
  GtkWidget* bar = gtk_menu_bar_new();
  const auto submenu = [bar](const char* title) {
    GtkWidget* item = gtk_menu_item_new_with_label(title);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
  };
  const auto separator = [](GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  };

  GtkWidget* app = submenu(context_.product_name);
  add_item(app, "About", [](GtkMenuItem*, gpointer self) {
    const AppContext& context = self_of(self)->context_;
    gtk_show_about_dialog(self_of(self)->window(), "program-name", context.product_name, "version",
                          context.version, "comments", context.description, nullptr);
  });
  separator(app);
  // Stops the loop directly without closing the window; run() then exits the process.
  add_item(app, "Quit", [](GtkMenuItem*, gpointer) { gtk_main_quit(); });

  GtkWidget* file = submenu("File");
  // gtk_window_close acts as the user's close would, so destroy and on_destroy follow.
  add_item(file, "Close Window", [](GtkMenuItem*, gpointer self) { self_of(self)->close(); });

  GtkWidget* edit = submenu("Edit");
  add_item(edit, "Undo", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_UNDO);
  });
  add_item(edit, "Redo", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_REDO);
  });
  separator(edit);
  add_item(edit, "Cut", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_CUT);
  });
  add_item(edit, "Copy", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_COPY);
  });
  add_item(edit, "Paste", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_PASTE);
  });
  add_item(edit, "Select All", [](GtkMenuItem*, gpointer self) {
    execute_editing(self_of(self), WEBKIT_EDITING_COMMAND_SELECT_ALL);
  });

  GtkWidget* view = submenu("View");
  add_item(view, "Full Screen", [](GtkMenuItem*, gpointer self) {
    MainWindow* window = self_of(self);
    // Relies on fullscreen_ as tracked by on_window_state, since the window is not queried here.
    if (window->fullscreen_)
      gtk_window_unfullscreen(window->window());
    else
      gtk_window_fullscreen(window->window());
  });

  GtkWidget* windows = submenu("Window");
  add_item(windows, "Minimize",
           [](GtkMenuItem*, gpointer self) { gtk_window_iconify(self_of(self)->window()); });
  add_item(windows, "Maximize", [](GtkMenuItem*, gpointer self) {
    GtkWindow* window = self_of(self)->window();
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
  });
  separator(windows);
  add_item(windows, "Close Window", [](GtkMenuItem*, gpointer self) { self_of(self)->close(); });

  submenu("Help");
  return bar;
}

// The "app" scheme handler, the message handler and the bridge script are set up on the shared
// context and the content manager before the view exists and before its page starts loading.
void MainWindow::open() {
  const WindowConfig& config = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title);
  gtk_window_set_default_size(window, config.width, config.height);
  // Zero-initialised so that only the minimum size, selected by GDK_HINT_MIN_SIZE, is used.
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);

  // The pixbuf wraps default_icon's RGBA pixels (8 bits, rows of kIconSide * 4 bytes) without
  // copying them or taking ownership. The context outlives it because run() never destroys the
  // context.
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(context_.default_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSide,
                               kIconSide, kIconSide * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  gtk_window_set_icon(window, icon);
  // The window and the default-icon setting hold their own references to the icon.
  g_object_unref(icon);

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  WebKitWebContext* web_context = webkit_web_context_get_default();
  // One local page that never navigates: no page cache and the smallest memory caches.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, "app", on_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure and CORS-enabled, so the page's own requests under "app" are served as from a secure
  // origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal detail must match the handler name registered on the next line, or page posts never
  // reach on_message.
  g_signal_connect(content, "script-message-received::plovarin", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, "plovarin");
  WebKitUserScript* bridge =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  // The view holds its own reference to the content manager.
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  menu_bar_ = build_menu_bar();
  gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);

  // The address is kOwnOrigin with its last character dropped, followed by config.entry.
  const std::string entry = std::string(kOwnOrigin.substr(0, kOwnOrigin.size() - 1)) + config.entry;
  webkit_web_view_load_uri(view_, entry.c_str());
  gtk_widget_show_all(window_);
  // Focus goes to the view so that key presses reach the page.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::close() {
  gtk_window_close(window());
}

}  // namespace plovarin::shell
