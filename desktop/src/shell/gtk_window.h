// The window module over GTK 3 and WebKitGTK: the one window, the page's scheme, the lockdown of navigation,
// downloads and the command bridge. Only this folder sees GTK; the program reaches it through shell_module.h.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/shell_module.h"

namespace quorvel::shell {

class GtkWindowModule final : public WindowModule {
 public:
  DialogService dialogs() override;
  std::optional<std::string> build(const WindowSettings& settings, WindowHost& host) override;
  int run_event_loop() override;
  // Shows the window and starts loading the page (the event loop's first step).
  void show();

  // For the module's own tests, which drive the window from inside the process.
  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] WebKitWebView* web_view() const { return web_view_; }
  [[nodiscard]] const WindowSettings& settings() const { return settings_; }

  // The folder downloads go to: the user's download folder, else "Downloads" in the home folder.
  [[nodiscard]] static std::string download_directory();

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self);
  static GtkWidget* refuse_new_view(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void download_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean message_received(WebKitUserContentManager* manager, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self);
  static void destroyed(GtkWidget* widget, gpointer self);

  [[nodiscard]] bool navigation_allowed(const std::string& uri) const;
  void show_page();

  WindowSettings settings_;
  WindowHost* host_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  gint64 last_crash_ = 0;  // monotonic microseconds of the page process's last end
  int quick_crashes_ = 0;  // ends in a row, each within seconds of the one before
};

// Shows one dialog over `parent` (which may be null) and waits for the user.
[[nodiscard]] std::optional<std::string> show_file_dialog(GtkWindow* parent, const DialogRequest& request);

}  // namespace quorvel::shell
