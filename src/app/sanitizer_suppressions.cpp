// What the sanitizers must not report: races and leaks inside system
// libraries. Linked into the programs and every test executable of a
// sanitizer build only; the runtimes ask for these at start-up. (Compiled in
// rather than given as LSAN_OPTIONS or TSAN_OPTIONS: the tests run the
// programs as child processes, and CTest's test discovery hands a test no
// more than one environment variable.)

// NOLINTBEGIN(bugprone-reserved-identifier): names the sanitizer runtimes look up.
extern "C" {

const char* __lsan_default_suppressions();
const char* __tsan_default_suppressions();

// Fontconfig keeps what Qt's font database asks of it for the process's
// life: leaks in a system library, not in our code.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Qt is not built with ThreadSanitizer: its thread pool and its raster
// painter's worker threads synchronise in ways the sanitizer cannot see, so
// it reports races inside Qt's own objects. umockdev and GLib, which carry
// the emulated USB bus, lock with futexes the sanitizer does not see either;
// the bus's request handlers, which GLib's thread calls through libffi, are
// handed the camera nodes through those locks. Our code is not suppressed
// otherwise.
const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so.6\n"
         "race:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "race:libumockdev.so.0\n"
         "called_from_lib:libumockdev.so.0\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "race:libffi.so.8\n"
         "race:libglib-2.0.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libgobject-2.0.so.0\n";
}
}
// NOLINTEND(bugprone-reserved-identifier)
