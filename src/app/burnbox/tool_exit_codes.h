#pragma once

// Exit codes of the tool's own errors, apart from the codes a job ends with
// (single/exit_codes.h): a script tells a mistyped command line or a missing
// bench from a camera that failed. They follow the BSD sysexits values.
namespace burnbox::app {

inline constexpr int kExitUsage = 64;  // an unknown option, a missing or bad value, a refused combination
inline constexpr int kExitImageUnusable =
    65;  // --inspect: no camera family takes the image, or its fields lie outside it; a newer history file
inline constexpr int kExitInputMissing = 66;      // a file to read (--inspect, --verify) cannot be read
inline constexpr int kExitBenchUnavailable = 69;  // the bench or the machine's cameras cannot be opened
inline constexpr int kExitCannotCreate = 73;      // the file of --dump cannot be written
inline constexpr int kExitOutputFailed = 74;      // standard output cannot be written (a full disk)
inline constexpr int kExitNoPermission = 77;      // the private folder is not the user's alone
inline constexpr int kExitNoProgramFolder = 78;   // no --home, and the program's own folder is a system folder

}  // namespace burnbox::app
