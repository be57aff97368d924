// The one window: GTK start, the web view with its scheme, lockdown, downloads and bridge.
#include "shell/gtk_window.h"

#include <glib/gstdio.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string_view>

#include "shell/host/download_names.h"
#ifdef QUORVEL_TEST_HOOKS
#include "shell/testing/page_script.h"
#endif

namespace quorvel::shell {
namespace {

// One reply object of WebKit, answered at most once and released when the last holder lets go (a call dropped
// at close is released unanswered).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const std::string& text) {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value && jsc_value_is_string(value)) {
    gchar* utf8 = jsc_value_to_string(value);
    text = utf8;
    g_free(utf8);
  }
  if (value) g_object_unref(value);
  return text;
}

// The call's arguments: JSON text, or bytes carried one per character (a script message cannot carry an
// ArrayBuffer to this side). False when the payload is neither.
bool read_payload(JSCValue* message, BridgeCall& call) {
  JSCValue* payload = jsc_value_object_get_property(message, "payload");
  JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
  bool ok = false;
  if (payload && jsc_value_is_string(payload)) {
    // As counted bytes: a text of bytes holds NUL characters.
    GBytes* utf8 = jsc_value_to_string_as_bytes(payload);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(utf8, &size));
    const std::string_view text(data ? data : "", data ? size : 0);
    call.payload_is_bytes = bytes && jsc_value_is_boolean(bytes) && jsc_value_to_boolean(bytes);
    if (!call.payload_is_bytes) {
      call.payload = std::string(text);
      ok = true;
    } else if (std::optional<std::string> decoded = bytes_from_char_codes(text)) {
      call.payload = std::move(*decoded);
      ok = true;
    }
    g_bytes_unref(utf8);
  }
  if (bytes) g_object_unref(bytes);
  if (payload) g_object_unref(payload);
  return ok;
}

// Tells the user that an export the page offered as a download is not on the disk (`name` is the file's name, or
// empty when none was chosen yet): the page has already shown its receipt, and only the window knows that the
// file could not be written.
void report_unsaved_download(GtkWindow* parent, const std::string& name, const std::string& reason) {
  g_warning("a download from the page failed: %s", reason.c_str());
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      name.empty()
          ? gtk_message_dialog_new(parent, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "The export was not saved")
          : gtk_message_dialog_new(parent, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "\u201C%s\u201D was not saved",
                                   name.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Export Not Saved");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested_name, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  const std::string directory = GtkWindowModule::download_directory();
  g_mkdir_with_parents(directory.c_str(), 0755);
  const std::string name = download_file_name(suggested_name ? suggested_name : "");
  const Result<std::string> path = reserve_download_path(directory, name);
  if (!path) {
    report_unsaved_download(module->window(), name, path.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  // The name was claimed by creating the file empty; the download fills that very file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void download_failed(WebKitDownload* download, GError* error, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  const gchar* destination = webkit_download_get_destination(download);
  gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  // Cancelled here: a refused address, or a file that could not be claimed (already reported).
  const bool cancelled = error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!cancelled) {
    gchar* name = path ? g_path_get_basename(path) : nullptr;
    report_unsaved_download(module->window(), name ? name : "",
                            download_failure_text(GtkWindowModule::download_directory(),
                                                  error ? error->message : "no reason given"));
    g_free(name);
  }
  // A download that failed leaves no file behind: its name was claimed for it alone, so whatever is there
  // (nothing, or part of the bytes) is its own.
  if (path) g_remove(path);
  g_free(path);
}

// A page script can insert <link rel=preconnect> or <link rel=dns-prefetch>: WebKit opens those connections (a
// TLS hello naming any host included) without asking the page's content security policy, so the page could
// reach out after all. The page never needs them.
void turn_off_speculative_connections(WebKitSettings* settings) {
  constexpr std::string_view kSpeculative[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
                                               "LinkPrefetch"};
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view identifier = webkit_feature_get_identifier(feature);
    for (const std::string_view speculative : kSpeculative) {
      if (identifier == speculative) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

std::string GtkWindowModule::download_directory() {
  if (const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  return std::string(g_get_home_dir()) + "/Downloads";
}

DialogService GtkWindowModule::dialogs() {
  return [this](const DialogRequest& request) { return show_file_dialog(window_, request); };
}

std::optional<std::string> GtkWindowModule::build(const WindowSettings& settings, WindowHost& host) {
  settings_ = settings;
  host_ = &host;
  g_set_prgname("quorvel");
  g_set_application_name("Quorvel");
  // No command-line options reach GTK: "--display" and the like must not act.
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open display");
  // GTK took the whole locale from the environment; numbers in this process are read and written the C way.
  std::setlocale(LC_NUMERIC, "C");

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, settings_.scheme.c_str(), &GtkWindowModule::serve, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        settings_.scheme.c_str());
  g_signal_connect(context, "download-started", G_CALLBACK(&GtkWindowModule::download_started), this);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, settings_.bridge_handler.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + settings_.bridge_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkWindowModule::message_received), this);
  WebKitUserScript* script =
      webkit_user_script_new(settings_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  web_view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* web_settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_javascript(web_settings, TRUE);
  turn_off_speculative_connections(web_settings);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&GtkWindowModule::decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(&GtkWindowModule::refuse_new_view), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&GtkWindowModule::load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(&GtkWindowModule::process_terminated), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings_.title.c_str());
  gtk_window_set_default_size(window_, settings_.width, settings_.height);
  GdkGeometry geometry{};
  geometry.min_width = settings_.min_width;
  geometry.min_height = settings_.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (settings_.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (settings_.icon_size > 0 &&
      settings_.icon_rgba.size() == static_cast<size_t>(settings_.icon_size) * settings_.icon_size * 4) {
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(settings_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, settings_.icon_size,
                                 settings_.icon_size, settings_.icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowModule::destroyed), this);
  return std::nullopt;
}

void GtkWindowModule::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  show_page();
}

int GtkWindowModule::run_event_loop() {
  show();
  gtk_main();
  return 0;
}

void GtkWindowModule::show_page() {
  if (web_view_) webkit_web_view_load_uri(web_view_, settings_.page_uri.c_str());
}

bool GtkWindowModule::navigation_allowed(const std::string& uri) const {
  // The page itself, and the inline documents of its own frames, which the main frame can never show.
  return uri.starts_with(settings_.allowed_prefix) || uri == "about:srcdoc";
}

void GtkWindowModule::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  ServedFile served = module->host_->serve(webkit_uri_scheme_request_get_uri(request));
  const gsize size = served.body.size();
  GBytes* bytes = g_bytes_new(served.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  const char* reason = served.status == 200 ? "OK" : served.status == 404 ? "Not Found" : "Internal Server Error";
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : served.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkWindowModule::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && module->navigation_allowed(uri)) return FALSE;  // WebKit's own decision
      // A link to what the page made itself (an export's blob: or data: address) is saved, never shown: the
      // main frame keeps the page.
      if (uri && download_allowed(uri) &&
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return FALSE;
  }
  return FALSE;
}

GtkWidget* GtkWindowModule::refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkWindowModule::load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
#ifdef QUORVEL_TEST_HOOKS
  if (event == WEBKIT_LOAD_FINISHED) testing::run_page_script_once(view);
#endif
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Navigation is refused before it starts; should the main frame still commit elsewhere, the page comes back.
  const gchar* uri = webkit_web_view_get_uri(view);
  if (!uri || !std::string_view(uri).starts_with(module->settings_.allowed_prefix)) module->show_page();
}

void GtkWindowModule::process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  // A page that brings its process down again as soon as it is loaded would otherwise be reloaded for ever.
  constexpr gint64 kQuickCrash = 10 * G_USEC_PER_SEC;
  constexpr int kMostQuickCrashes = 3;
  const gint64 now = g_get_monotonic_time();
  module->quick_crashes_ = (now - module->last_crash_ < kQuickCrash) ? module->quick_crashes_ + 1 : 1;
  module->last_crash_ = now;
  if (module->quick_crashes_ > kMostQuickCrashes) {
    g_warning("the page's process ended %d times within seconds; the page is not loaded again",
              module->quick_crashes_);
    return;
  }
  g_warning("the page's process ended; the page is loaded again");
  module->show_page();
}

void GtkWindowModule::download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (!uri || !download_allowed(uri)) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed), self);
}

gboolean GtkWindowModule::message_received(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  BridgeCall call;
  const gchar* page = module->web_view_ ? webkit_web_view_get_uri(module->web_view_) : nullptr;
  call.page_uri = page ? page : "";
  if (!jsc_value_is_object(message) || !read_payload(message, call)) {
    pending->answer("{\"error\":\"Quorvel Desktop received a call it cannot read\"}");
    return TRUE;
  }
  call.token = string_property(message, "token");
  call.command = string_property(message, "command");
  module->host_->call(std::move(call), [pending](std::string text) { pending->answer(text); });
  return TRUE;
}

void GtkWindowModule::destroyed(GtkWidget*, gpointer self) {
  auto* module = static_cast<GtkWindowModule*>(self);
  module->host_->close_calls();
  module->window_ = nullptr;
  module->web_view_ = nullptr;
  gtk_main_quit();
}

}  // namespace quorvel::shell

extern "C" __attribute__((visibility("default"))) quorvel::shell::WindowModule* quorvel_shell_window_module() {
  static quorvel::shell::GtkWindowModule module;
  return &module;
}
