// The file dialogs: GtkFileChooserNative, modal over the window, local files only.

#include "shell/gtk_window.h"

namespace quorvel::shell {
namespace {

// Maps each DialogKind to the chooser action GTK needs for it.
GtkFileChooserAction action_for(DialogKind kind) {
  switch (kind) {
    case DialogKind::open_file:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
    case DialogKind::folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
  }
  // Reached only for a value outside the enum, which is treated as opening a file.
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// GTK gives a dialog without a title none at all; these are the words its own choosers use.
const char* default_title(DialogKind kind) {
  switch (kind) {
    case DialogKind::open_file:
      return "Open File";
    case DialogKind::folder:
      return "Select Folder";
    case DialogKind::save:
      return "Save File";
  }
  return "Open File";
}

}  // namespace

// Blocks until the user closes the dialog and returns the chosen path. The result is empty on
// cancel, or when the chooser gives back no file name.
std::optional<std::string> show_file_dialog(GtkWindow* parent, const DialogRequest& request) {
  // A request without a title gets the wording GTK's own choosers use for that kind.
  const char* title = request.title ? request.title->c_str() : default_title(request.kind);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action_for(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  // Overwrite confirmation and the suggested name are applied only to save dialogs. A default_name
  // on any other kind is ignored.
  if (request.kind == DialogKind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.default_name) gtk_file_chooser_set_current_name(chooser, request.default_name->c_str());
  }
  // The filter is added only when it has both a name and at least one extension. Each extension
  // becomes one pattern.
  if (request.filter_name && !request.filter_extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name->c_str());
    for (const std::string& extension : request.filter_extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter's floating reference
  }
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // gtk_file_chooser_get_filename can return null even after accept, and the result then stays
    // empty.
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::string(path);
      g_free(path);
    }
  }
  // The dialog is destroyed first and then unreferenced, which releases the reference that
  // gtk_file_chooser_native_new returned.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  return chosen;
}

}  // namespace quorvel::shell
