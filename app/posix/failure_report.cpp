// A failure told as one line on stderr, always, and as a GTK 3 dialog where
// there is a display. The dialog is shown by a child process, which alone
// loads GTK: however GTK ends (a lost display, a limit, a broken library, an
// assertion), the run has already said why and still ends with 0. A run that
// needs no box loads no GUI library, and the program runs where GTK is not
// installed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform.h"
#include "report.h"

namespace {

// GTK's objects stay opaque; only pointers to them pass through.
struct GtkWidget;

// The GTK 3 entry points the box needs, with their C signatures.
struct Gtk {
  int (*initCheck)(int* argc, char*** argv);
  GtkWidget* (*messageDialogNew)(GtkWidget* parent, unsigned flags, int type, int buttons, const char* format,
                                 ...);
  void (*formatSecondaryText)(GtkWidget* dialog, const char* format, ...);
  void (*windowSetTitle)(GtkWidget* window, const char* title);
  GtkWidget* (*imageNewFromIconName)(const char* iconName, int size);
  void (*messageDialogSetImage)(GtkWidget* dialog, GtkWidget* image);
  void (*objectSet)(void* object, const char* firstProperty, ...);
  void (*widgetShow)(GtkWidget* widget);
  int (*dialogRun)(GtkWidget* dialog);
  void (*widgetDestroy)(GtkWidget* widget);
  int (*eventsPending)();
  int (*mainIteration)();
};

// Values of GTK 3's GtkDialogFlags, GtkMessageType, GtkButtonsType and GtkIconSize.
constexpr unsigned kGtkDialogModal = 1u << 0;
constexpr int kGtkMessageError = 3;
constexpr int kGtkButtonsOk = 1;
constexpr int kGtkIconSizeDialog = 6;

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

std::optional<Gtk> LoadGtk() {
  void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Gtk gtk{};
  // g_object_set comes from GObject, which GTK itself links.
  const bool complete =
      Resolve(library, "gtk_init_check", gtk.initCheck) &&
      Resolve(library, "gtk_message_dialog_new", gtk.messageDialogNew) &&
      Resolve(library, "gtk_message_dialog_format_secondary_text", gtk.formatSecondaryText) &&
      Resolve(library, "gtk_window_set_title", gtk.windowSetTitle) &&
      Resolve(library, "gtk_image_new_from_icon_name", gtk.imageNewFromIconName) &&
      Resolve(library, "gtk_message_dialog_set_image", gtk.messageDialogSetImage) &&
      Resolve(library, "g_object_set", gtk.objectSet) &&
      Resolve(library, "gtk_widget_show", gtk.widgetShow) &&
      Resolve(library, "gtk_dialog_run", gtk.dialogRun) &&
      Resolve(library, "gtk_widget_destroy", gtk.widgetDestroy) &&
      Resolve(library, "gtk_events_pending", gtk.eventsPending) &&
      Resolve(library, "gtk_main_iteration", gtk.mainIteration);
  if (!complete) {
    ::dlclose(library);
    return std::nullopt;
  }
  return gtk;
}

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

// False when no dialog could be shown.
bool ShowDialog(const char* caption, const char* text, const char* detail) {
  const std::optional<Gtk> gtk = LoadGtk();
  if (!gtk || !gtk->initCheck(nullptr, nullptr)) return false;

  GtkWidget* dialog =
      gtk->messageDialogNew(nullptr, kGtkDialogModal, kGtkMessageError, kGtkButtonsOk, "%s", text);
  if (dialog == nullptr) return false;
  if (detail[0] != '\0') gtk->formatSecondaryText(dialog, "%s", detail);
  gtk->windowSetTitle(dialog, caption);
  // GTK 3 draws no icon in a message dialog unless it is given one.
  GtkWidget* image = gtk->imageNewFromIconName("dialog-error", kGtkIconSizeDialog);
  gtk->widgetShow(image);
  gtk->messageDialogSetImage(dialog, image);
  // Setting the image resets the dialog's type; it stays an error box.
  gtk->objectSet(dialog, "message-type", kGtkMessageError, nullptr);
  gtk->dialogRun(dialog);
  gtk->widgetDestroy(dialog);
  // Let the closed window leave the screen before the process ends.
  while (gtk->eventsPending()) gtk->mainIteration();
  return true;
}

// The process calls only a failed run makes, looked up when it fails: linked
// as imports, -z now would resolve them at the start of every run.
struct ProcessCalls {
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*dup2)(int from, int to);
  void (*exit)(int status);
};

std::optional<ProcessCalls> LoadProcessCalls() {
  ProcessCalls calls{};
  if (!Resolve(RTLD_DEFAULT, "fork", calls.fork) || !Resolve(RTLD_DEFAULT, "waitpid", calls.waitpid) ||
      !Resolve(RTLD_DEFAULT, "dup2", calls.dup2) || !Resolve(RTLD_DEFAULT, "_exit", calls.exit)) {
    return std::nullopt;
  }
  return calls;
}

// Shows the dialog from a child process and waits for it to end.
void ShowDialogInChild(const char* caption, const char* text, const char* detail) {
  if (!HasDisplay()) return;
  const std::optional<ProcessCalls> calls = LoadProcessCalls();
  if (!calls) return;
  const pid_t child = calls->fork();
  if (child < 0) return;  // the line already told the user
  if (child == 0) {
    // Whatever GTK prints on stdout is not this program's output.
    const int null = ::openat(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) calls->dup2(null, STDOUT_FILENO);
    (void)ShowDialog(caption, text, detail);
    // No exit handlers: the child has nothing of its own to flush.
    calls->exit(0);
  }
  int status = 0;
  while (calls->waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void ShowFailure(const FailureText& text) {
  // The line goes first, so a run started from a menu leaves the reason in
  // the journal whatever becomes of the dialog.
  Report line;
  line << text.line << "\n";
  WriteAll(STDERR_FILENO, line.Text());
  Report detail;
  detail << text.detail;
  ShowDialogInChild(text.caption, text.message, detail.CString());
}
