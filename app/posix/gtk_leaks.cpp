// Linked into the program only in the sanitizer build. GTK and the libraries
// it brings in keep caches and connections (fontconfig, D-Bus, GLib) to the
// end of the process by design, and LeakSanitizer would report them on every
// dialog run. The tests start the program with an environment of their own,
// so the suppressions are built in rather than read from LSAN_OPTIONS. Only
// memory allocated inside those libraries is ignored; a leak in our code is
// still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libpango\n"
         "leak:libcairo\n"
         "leak:libharfbuzz.so\n"
         "leak:libatk\n";
}
