#include "gtk_box.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "box_text.h"
#include "loaded_symbol.h"
#include "platform.h"

namespace {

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

// A handler as the GCallback GObject calls it through.
template <typename Function>
Callback AsCallback(Function* function) {
  Callback callback = nullptr;
  static_assert(sizeof callback == sizeof function);
  std::memcpy(&callback, &function, sizeof callback);
  return callback;
}

// Only the dialog's child loads GTK; dlopen itself is looked up by name, as
// the child's other calls are (dialog_child.cpp).
std::optional<Gtk> LoadGtk() {
  void* (*open)(const char* file, int mode) = nullptr;
  if (!LoadSymbol(RTLD_DEFAULT, "dlopen", open)) return std::nullopt;
  void* library = open("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Gtk gtk{};
  // The g_ calls come from GObject and GLib, which GTK itself links.
  const bool complete =
      LoadSymbol(library, "gtk_init_check", gtk.initCheck) &&
      LoadSymbol(library, "gtk_message_dialog_new", gtk.messageDialogNew) &&
      LoadSymbol(library, "gtk_message_dialog_format_secondary_text", gtk.formatSecondaryText) &&
      LoadSymbol(library, "gtk_message_dialog_get_message_area", gtk.messageDialogGetMessageArea) &&
      LoadSymbol(library, "gtk_container_foreach", gtk.containerForeach) &&
      LoadSymbol(library, "gtk_label_get_type", gtk.labelGetType) &&
      LoadSymbol(library, "g_type_check_instance_is_a", gtk.typeCheckInstanceIsA) &&
      LoadSymbol(library, "g_signal_connect_data", gtk.signalConnectData) &&
      LoadSymbol(library, "gtk_window_set_title", gtk.windowSetTitle) &&
      LoadSymbol(library, "gtk_image_new_from_icon_name", gtk.imageNewFromIconName) &&
      LoadSymbol(library, "gtk_message_dialog_set_image", gtk.messageDialogSetImage) &&
      LoadSymbol(library, "g_object_set", gtk.objectSet) &&
      LoadSymbol(library, "gtk_widget_show", gtk.widgetShow) &&
      LoadSymbol(library, "gtk_dialog_run", gtk.dialogRun) &&
      LoadSymbol(library, "gtk_widget_destroy", gtk.widgetDestroy) &&
      LoadSymbol(library, "gtk_events_pending", gtk.eventsPending) &&
      LoadSymbol(library, "gtk_main_iteration", gtk.mainIteration) &&
      LoadSymbol(library, "g_get_charset", gtk.getCharset) &&
      LoadSymbol(library, "g_locale_to_utf8", gtk.localeToUtf8) &&
      LoadSymbol(library, "g_error_free", gtk.errorFree) && LoadSymbol(library, "g_free", gtk.free) &&
      LoadSymbol(library, "gtk_label_get_attributes", gtk.labelGetAttributes) &&
      LoadSymbol(library, "gtk_label_set_attributes", gtk.labelSetAttributes);
  // An incomplete GTK stays loaded: the child ends right after, and takes it along.
  if (!complete) return std::nullopt;
  if (!LoadSymbol(library, "pango_attr_list_new", gtk.attrListNew) ||
      !LoadSymbol(library, "pango_attr_list_copy", gtk.attrListCopy) ||
      !LoadSymbol(library, "pango_attr_list_insert", gtk.attrListInsert) ||
      !LoadSymbol(library, "pango_attr_list_unref", gtk.attrListUnref) ||
      !LoadSymbol(library, "pango_attr_insert_hyphens_new", gtk.attrInsertHyphensNew)) {
    gtk.attrInsertHyphensNew = nullptr;
  }
  return gtk;
}

// The reason as the box shows it, valid UTF-8 whatever the run was given
// (box_text.h). Paths hold the file system's bytes, which are UTF-8 on most
// systems and in the locale's character set on the rest; gtk_init_check
// has set the locale from the environment by now. Nothing here may throw:
// the child is a process of its own, yet the program carries no exception
// runtime (see docs/design.md).
void ShowText(const Gtk& gtk, std::string_view bytes, BoxText& out) {
  const char* charset = nullptr;
  if (IsValidUtf8(bytes) || gtk.getCharset(&charset)) {
    out.Append(bytes);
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
        out.Append(bytes);
        return;
      }
      // What comes before the byte it stopped at converts.
      if (read > 0)
        converted = gtk.localeToUtf8(bytes.data(), static_cast<ssize_t>(read), nullptr, nullptr, nullptr);
    }
    if (converted != nullptr) {
      // The converted text can hold what the bytes did not show as such: a
      // no-break space, a bidirectional mark or a C1 control of the locale's.
      out.Append(converted, C1Origin::kOneByteCharset);
      gtk.free(converted);
    } else {
      out.Append(std::string_view(bytes.data(), read));
    }
    // A conversion that succeeds reads all but a character cut short at the end.
    if (read >= bytes.size()) return;
    out.AppendByte(static_cast<unsigned char>(bytes[read]));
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

}  // namespace

bool ShowGtkBox(const char* caption, const char* text, std::string_view detail, int upFd) {
  std::optional<Gtk> gtk = LoadGtk();
  if (!gtk || !gtk->initCheck(nullptr, nullptr)) return false;

  GtkWidget* dialog =
      gtk->messageDialogNew(nullptr, kGtkDialogModal, kGtkMessageError, kGtkButtonsOk, "%s", text);
  if (dialog == nullptr) return false;
  if (!detail.empty()) {
    static char shownBytes[kBoxTextGrowth * kFailureDetailRoom + 1];
    BoxText shown(shownBytes);
    ShowText(*gtk, detail, shown);
    gtk->formatSecondaryText(dialog, "%s", shown.CString());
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
