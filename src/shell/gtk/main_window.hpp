#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <string>

#include "lib/command.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_core.hpp"

namespace plovarin::shell {

// The window "main": menu bar, web view on the embedded page and the bridge to the back end.
// Made once and kept until the process ends.
class MainWindow {
 public:
  MainWindow(const AppContext& context, ManagedState& state, const CommandTable& table);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and starts loading the page.
  void open();
  void close();

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  // Null once the window has been destroyed.
  WebKitWebView* view() const { return view_; }
  GtkWidget* menu_bar() const { return menu_bar_; }
  const AppContext& context() const { return context_; }

 private:
  GtkWidget* build_menu_bar();
  void add_item(GtkWidget* menu, const char* label, void (*activate)(GtkMenuItem*, gpointer));
  void post(std::string line);
  void deliver();

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  const AppContext& context_;
  BridgeCore core_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  bool fullscreen_ = false;

  // Replies and events wait here for the main thread, which sends them in this order.
  std::mutex outgoing_mutex_;
  std::deque<std::string> outgoing_;
  bool delivery_scheduled_ = false;
};

}  // namespace plovarin::shell
