// A failure told as one line on stderr, always, and as a GTK 3 dialog where
// there is a display. The dialog is shown by a child process, which alone
// loads GTK: however GTK ends (a lost display, a limit, a broken library, an
// assertion), the run has already said why and still ends with 0. The child
// tells the run once its box is up; a display that does not let the box come
// up within kBoxDeadline (one that accepts and never answers, or a stalled
// window manager) costs the run no more than that, while the user's own time
// with a box that is up is never limited. What the child's libraries print
// goes nowhere, so the line stays the run's only word. A run that needs no
// box loads no GUI library, and the program runs where GTK is not installed.
// The processes and their timeline are drawn in docs/design.md.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform.h"
#include "report.h"

namespace {

// How long the child has to get its box on the screen: starting GTK and
// showing a window takes a second or so even on a loaded machine.
constexpr int kBoxDeadlineMs = 10'000;

// GTK's and Pango's objects stay opaque; only pointers to them pass through.
struct GtkWidget;
struct PangoAttrList;
struct PangoAttribute;

// GLib's error record, as its documentation lays it out.
struct GError {
  std::uint32_t domain;
  int code;
  char* message;
};

// Values of GLib's GConvertError for input it stopped at.
constexpr int kConvertIllegalSequence = 1;
constexpr int kConvertPartialInput = 3;

// GLib's GCallback, the type g_signal_connect_data takes every handler as.
using Callback = void (*)();

// The GTK 3 entry points the box needs, and the GLib and Pango ones beneath
// them, with their C signatures.
struct Gtk {
  int (*initCheck)(int* argc, char*** argv);
  GtkWidget* (*messageDialogNew)(GtkWidget* parent, unsigned flags, int type, int buttons, const char* format,
                                 ...);
  void (*formatSecondaryText)(GtkWidget* dialog, const char* format, ...);
  GtkWidget* (*messageDialogGetMessageArea)(GtkWidget* dialog);
  void (*containerForeach)(GtkWidget* container, void (*callback)(GtkWidget* child, void* data), void* data);
  std::size_t (*labelGetType)();
  int (*typeCheckInstanceIsA)(void* instance, std::size_t type);
  unsigned long (*signalConnectData)(void* instance, const char* signal, Callback handler, void* data,
                                     void (*destroyData)(void* data, void* closure), int flags);
  void (*windowSetTitle)(GtkWidget* window, const char* title);
  GtkWidget* (*imageNewFromIconName)(const char* iconName, int size);
  void (*messageDialogSetImage)(GtkWidget* dialog, GtkWidget* image);
  void (*objectSet)(void* object, const char* firstProperty, ...);
  void (*widgetShow)(GtkWidget* widget);
  int (*dialogRun)(GtkWidget* dialog);
  void (*widgetDestroy)(GtkWidget* widget);
  int (*eventsPending)();
  int (*mainIteration)();
  int (*utf8Validate)(const char* text, ssize_t length, const char** end);
  int (*getCharset)(const char** charset);
  char* (*localeToUtf8)(const char* text, ssize_t length, std::size_t* bytesRead, std::size_t* bytesWritten,
                        GError** error);
  void (*errorFree)(GError* error);
  void (*free)(void* memory);
  PangoAttrList* (*labelGetAttributes)(GtkWidget* label);
  void (*labelSetAttributes)(GtkWidget* label, PangoAttrList* attributes);
  // Pango's calls for a line broken without a hyphen; all or none are set
  // (Pango before 1.44 has no such attribute).
  PangoAttrList* (*attrListNew)();
  PangoAttrList* (*attrListCopy)(PangoAttrList* list);
  void (*attrListInsert)(PangoAttrList* list, PangoAttribute* attribute);
  void (*attrListUnref)(PangoAttrList* list);
  PangoAttribute* (*attrInsertHyphensNew)(int insertHyphens);
};

// Values of GTK 3's GtkDialogFlags, GtkMessageType, GtkButtonsType and
// GtkIconSize, and of Pango's PangoWrapMode.
constexpr unsigned kGtkDialogModal = 1u << 0;
constexpr int kGtkMessageError = 3;
constexpr int kGtkButtonsOk = 1;
constexpr int kGtkIconSizeDialog = 6;
constexpr int kPangoWrapWordChar = 2;

// GTK's own width for a message dialog's text: a box of some 500 pixels,
// lines short enough to read at a glance.
constexpr int kLabelMaxWidthChars = 60;

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

// A handler as the GCallback GObject calls it through.
template <typename Function>
Callback AsCallback(Function* function) {
  Callback callback = nullptr;
  static_assert(sizeof callback == sizeof function);
  std::memcpy(&callback, &function, sizeof callback);
  return callback;
}

std::optional<Gtk> LoadGtk() {
  void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Gtk gtk{};
  // The g_ calls come from GObject and GLib, which GTK itself links.
  const bool complete =
      Resolve(library, "gtk_init_check", gtk.initCheck) &&
      Resolve(library, "gtk_message_dialog_new", gtk.messageDialogNew) &&
      Resolve(library, "gtk_message_dialog_format_secondary_text", gtk.formatSecondaryText) &&
      Resolve(library, "gtk_message_dialog_get_message_area", gtk.messageDialogGetMessageArea) &&
      Resolve(library, "gtk_container_foreach", gtk.containerForeach) &&
      Resolve(library, "gtk_label_get_type", gtk.labelGetType) &&
      Resolve(library, "g_type_check_instance_is_a", gtk.typeCheckInstanceIsA) &&
      Resolve(library, "g_signal_connect_data", gtk.signalConnectData) &&
      Resolve(library, "gtk_window_set_title", gtk.windowSetTitle) &&
      Resolve(library, "gtk_image_new_from_icon_name", gtk.imageNewFromIconName) &&
      Resolve(library, "gtk_message_dialog_set_image", gtk.messageDialogSetImage) &&
      Resolve(library, "g_object_set", gtk.objectSet) &&
      Resolve(library, "gtk_widget_show", gtk.widgetShow) &&
      Resolve(library, "gtk_dialog_run", gtk.dialogRun) &&
      Resolve(library, "gtk_widget_destroy", gtk.widgetDestroy) &&
      Resolve(library, "gtk_events_pending", gtk.eventsPending) &&
      Resolve(library, "gtk_main_iteration", gtk.mainIteration) &&
      Resolve(library, "g_utf8_validate", gtk.utf8Validate) &&
      Resolve(library, "g_get_charset", gtk.getCharset) &&
      Resolve(library, "g_locale_to_utf8", gtk.localeToUtf8) &&
      Resolve(library, "g_error_free", gtk.errorFree) && Resolve(library, "g_free", gtk.free) &&
      Resolve(library, "gtk_label_get_attributes", gtk.labelGetAttributes) &&
      Resolve(library, "gtk_label_set_attributes", gtk.labelSetAttributes);
  if (!complete) {
    ::dlclose(library);
    return std::nullopt;
  }
  if (!Resolve(library, "pango_attr_list_new", gtk.attrListNew) ||
      !Resolve(library, "pango_attr_list_copy", gtk.attrListCopy) ||
      !Resolve(library, "pango_attr_list_insert", gtk.attrListInsert) ||
      !Resolve(library, "pango_attr_list_unref", gtk.attrListUnref) ||
      !Resolve(library, "pango_attr_insert_hyphens_new", gtk.attrInsertHyphensNew)) {
    gtk.attrInsertHyphensNew = nullptr;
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

// The text the box shows, in a buffer of its own: a detail the run composed
// in its Report, each byte of it escaped at most, as \xHH, four for one.
// The child is a process of its own; still, nothing here may throw, as the
// program carries no exception runtime (see docs/design.md).
class Shown {
 public:
  Shown& operator+=(char c) {
    if (size_ < sizeof text_ - 1) text_[size_++] = c;
    text_[size_] = '\0';
    return *this;
  }
  Shown& operator+=(std::string_view more) {
    for (const char c : more) *this += c;
    return *this;
  }
  [[nodiscard]] const char* c_str() const { return text_; }  // NOLINT(readability-identifier-naming)

 private:
  char text_[4 * Report::kCapacity + 1] = {};
  std::size_t size_ = 0;
};

// The box shows what cannot be shown as it is (a control character, which
// would break or hide the text, or a byte that is no character) as \xHH,
// the byte the file system has.
void AppendEscape(Shown& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// Appends valid UTF-8 `text` with its control characters escaped: C0 and
// DEL as their byte; C1 as both its UTF-8 bytes, or, when `c1FromOneByte`,
// as the one byte of the locale's character set it was converted from.
void AppendShown(Shown& out, std::string_view text, bool c1FromOneByte) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      if (!c1FromOneByte) AppendEscape(out, byte);
      AppendEscape(out, next);
      ++i;
    } else {
      out += text[i];
    }
  }
}

// Appends `bytes` read as UTF-8, each byte that is not part of a character escaped.
void AppendAsUtf8(const Gtk& gtk, Shown& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const char* end = nullptr;
    gtk.utf8Validate(bytes.data(), static_cast<ssize_t>(bytes.size()), &end);
    const auto valid = static_cast<std::size_t>(end - bytes.data());
    AppendShown(out, std::string_view(bytes.data(), valid), false);
    if (valid == bytes.size()) return;
    AppendEscape(out, static_cast<unsigned char>(bytes[valid]));
    bytes.remove_prefix(valid + 1);
  }
}

// The reason as the box shows it, valid UTF-8 whatever the run was given.
// Paths hold the file system's bytes, which are UTF-8 on most systems and
// in the locale's character set on the rest; gtk_init_check has set the
// locale from the environment by now.
void ShowText(const Gtk& gtk, std::string_view bytes, Shown& out) {
  const bool isUtf8 = gtk.utf8Validate(bytes.data(), static_cast<ssize_t>(bytes.size()), nullptr);
  const char* charset = nullptr;
  if (isUtf8 || gtk.getCharset(&charset)) {
    AppendAsUtf8(gtk, out, bytes);
    return;
  }
  // Converted up to each byte the locale's character set has no character
  // for, which is escaped; each step converts only as far as it gets.
  while (!bytes.empty()) {
    std::size_t read = 0;
    GError* error = nullptr;
    char* converted =
        gtk.localeToUtf8(bytes.data(), static_cast<ssize_t>(bytes.size()), &read, nullptr, &error);
    if (converted == nullptr) {
      const int code = error != nullptr ? error->code : -1;
      if (error != nullptr) gtk.errorFree(error);
      if (code != kConvertIllegalSequence && code != kConvertPartialInput) {
        // Nothing converts from this character set.
        AppendAsUtf8(gtk, out, bytes);
        return;
      }
      // What comes before the byte it stopped at converts.
      if (read > 0)
        converted = gtk.localeToUtf8(bytes.data(), static_cast<ssize_t>(read), nullptr, nullptr, nullptr);
    }
    if (converted != nullptr) {
      // The character sets that hold C1 controls hold them at the bytes 0x80 to 0x9F.
      AppendShown(out, converted, true);
      gtk.free(converted);
    } else {
      AppendAsUtf8(gtk, out, std::string_view(bytes.data(), read));
    }
    // A conversion that succeeds reads all but a character cut short at the end.
    if (read >= bytes.size()) return;
    AppendEscape(out, static_cast<unsigned char>(bytes[read]));
    bytes.remove_prefix(read + 1);
  }
}

// The child's word to the run that its box is up: one byte on the pipe,
// once GDK has both seen the window mapped and drawn it, which needs a
// window server that answers.
struct BoxUp {
  int fd;
  bool mapped;
  bool drawn;
};

void TellIfUp(BoxUp& up) {
  if (up.fd < 0 || !up.mapped || !up.drawn) return;
  const char byte = 1;
  while (::write(up.fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(up.fd);
  up.fd = -1;
}

// Handlers for "map-event" and "draw", whose second arguments go unused;
// they return FALSE so GTK goes on with its own handling.
int OnMapped(GtkWidget*, void*, void* data) {
  BoxUp& up = *static_cast<BoxUp*>(data);
  up.mapped = true;
  TellIfUp(up);
  return 0;
}

int OnDrawn(GtkWidget*, void*, void* data) {
  BoxUp& up = *static_cast<BoxUp*>(data);
  up.drawn = true;
  TellIfUp(up);
  return 0;
}

// A path of long names has no blank to break at: its lines break anywhere
// rather than stretch the box past the screen's edge, and with no hyphen
// added where they break, which would read as part of a name.
void WrapAnywhere(GtkWidget* child, void* data) {
  const Gtk& gtk = *static_cast<const Gtk*>(data);
  if (!gtk.typeCheckInstanceIsA(child, gtk.labelGetType())) return;
  gtk.objectSet(child, "wrap", 1, "wrap-mode", kPangoWrapWordChar, "max-width-chars", kLabelMaxWidthChars,
                nullptr);
  if (gtk.attrInsertHyphensNew == nullptr) return;
  // Added to what the label has: the heading's bold stays.
  PangoAttrList* attributes = gtk.attrListCopy(gtk.labelGetAttributes(child));
  if (attributes == nullptr) attributes = gtk.attrListNew();
  gtk.attrListInsert(attributes, gtk.attrInsertHyphensNew(0));
  gtk.labelSetAttributes(child, attributes);
  gtk.attrListUnref(attributes);
}

// False when no dialog could be shown. `upFd` is the pipe to the run.
bool ShowDialog(const char* caption, const char* text, std::string_view detail, int upFd) {
  std::optional<Gtk> gtk = LoadGtk();
  if (!gtk || !gtk->initCheck(nullptr, nullptr)) return false;

  GtkWidget* dialog =
      gtk->messageDialogNew(nullptr, kGtkDialogModal, kGtkMessageError, kGtkButtonsOk, "%s", text);
  if (dialog == nullptr) return false;
  if (!detail.empty()) {
    static Shown shown;
    ShowText(*gtk, detail, shown);
    gtk->formatSecondaryText(dialog, "%s", shown.c_str());
  }
  gtk->containerForeach(gtk->messageDialogGetMessageArea(dialog), WrapAnywhere, &*gtk);
  gtk->windowSetTitle(dialog, caption);
  // GTK 3 draws no icon in a message dialog unless it is given one.
  GtkWidget* image = gtk->imageNewFromIconName("dialog-error", kGtkIconSizeDialog);
  gtk->widgetShow(image);
  gtk->messageDialogSetImage(dialog, image);
  // Setting the image resets the dialog's type; it stays an error box.
  gtk->objectSet(dialog, "message-type", kGtkMessageError, nullptr);
  BoxUp up{upFd, false, false};
  gtk->signalConnectData(dialog, "map-event", AsCallback(OnMapped), &up, nullptr, 0);
  gtk->signalConnectData(dialog, "draw", AsCallback(OnDrawn), &up, nullptr, 0);
  gtk->dialogRun(dialog);
  gtk->widgetDestroy(dialog);
  // Let the closed window leave the screen before the process ends.
  while (gtk->eventsPending()) gtk->mainIteration();
  return true;
}

// The process calls only a failed run makes, looked up when it fails: as
// imports they would cost every run's start (docs/design.md, the start-up
// budget).
struct ProcessCalls {
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*dup2)(int from, int to);
  void (*exit)(int status);
  int (*pipe2)(int ends[2], int flags);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
  int (*kill)(pid_t pid, int signal);
  int (*fcntl)(int fd, int command, ...);
  int (*clockGettime)(clockid_t clock, timespec* time);
};

std::optional<ProcessCalls> LoadProcessCalls() {
  ProcessCalls calls{};
  if (!Resolve(RTLD_DEFAULT, "fork", calls.fork) || !Resolve(RTLD_DEFAULT, "waitpid", calls.waitpid) ||
      !Resolve(RTLD_DEFAULT, "dup2", calls.dup2) || !Resolve(RTLD_DEFAULT, "_exit", calls.exit) ||
      !Resolve(RTLD_DEFAULT, "pipe2", calls.pipe2) || !Resolve(RTLD_DEFAULT, "poll", calls.poll) ||
      !Resolve(RTLD_DEFAULT, "kill", calls.kill) || !Resolve(RTLD_DEFAULT, "fcntl", calls.fcntl) ||
      !Resolve(RTLD_DEFAULT, "clock_gettime", calls.clockGettime)) {
    return std::nullopt;
  }
  return calls;
}

// Sends the child's stdout and stderr to /dev/null, first moving the pipe's
// end `upFd` off them should the run have started with them closed; false,
// and nothing moved, when that cannot be done.
bool SilenceChild(const ProcessCalls& calls, int& upFd) {
  if (upFd <= STDERR_FILENO) {
    upFd = calls.fcntl(upFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (upFd < 0) return false;
  }
  const int null = ::openat(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  const bool silenced = calls.dup2(null, STDOUT_FILENO) >= 0 && calls.dup2(null, STDERR_FILENO) >= 0;
  if (null > STDERR_FILENO) ::close(null);
  return silenced;
}

std::int64_t NowMs(const ProcessCalls& calls) {
  timespec now{};
  calls.clockGettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// True once the child says its box is up; false when the child ends first
// or the deadline passes.
bool WaitForBox(const ProcessCalls& calls, int fd) {
  const std::int64_t deadline = NowMs(calls) + kBoxDeadlineMs;
  for (;;) {
    const std::int64_t left = deadline - NowMs(calls);
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = calls.poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char byte = 0;
    ssize_t got = 0;
    do {
      got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
  }
}

// Shows the dialog from a child process and waits for it to end.
void ShowDialogInChild(const char* caption, const char* text, std::string_view detail) {
  if (!HasDisplay()) return;
  const std::optional<ProcessCalls> calls = LoadProcessCalls();
  if (!calls) return;
  // A SIGCHLD ignored by whoever started the run would let the child be
  // reaped behind its back, and its pid be another process's by the kill.
  (void)std::signal(SIGCHLD, SIG_DFL);
  // Without a way to hear from the child, a box could keep the run forever.
  int ends[2];
  if (calls->pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t child = calls->fork();
  if (child < 0) {  // the line already told the user
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  if (child == 0) {
    ::close(ends[0]);
    int upFd = ends[1];
    if (SilenceChild(*calls, upFd)) (void)ShowDialog(caption, text, detail, upFd);
    // No exit handlers: the child has nothing of its own to flush.
    calls->exit(0);
  }
  ::close(ends[1]);
  const bool up = WaitForBox(*calls, ends[0]);
  ::close(ends[0]);
  // No box: the child has ended, or the display does not answer. Ended or
  // not, the child is still ours, unreaped, so the signal reaches no other
  // process.
  if (!up) (void)calls->kill(child, SIGKILL);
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
  // Room for the longest line the run composes and its line end, which a
  // line that filled its Report must still get.
  static char line[Report::kCapacity + 1];
  const std::size_t size = text.line.size() < Report::kCapacity ? text.line.size() : Report::kCapacity;
  std::memcpy(line, text.line.data(), size);
  line[size] = '\n';
  WriteAll(STDERR_FILENO, std::string_view(line, size + 1));
  ShowDialogInChild(text.caption, text.message, text.detail);
}
