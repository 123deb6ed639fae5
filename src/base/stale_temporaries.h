#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

// An atomic replace writes a temporary file beside the file and renames it
// over the file. A process killed in between leaves the temporary behind (the
// file itself stays whole); on a station that runs for months they pile up.
// Each writer removes the leftovers of the file it has just replaced.
namespace burnbox {

// A temporary untouched this long belongs to no live writer: writing one
// takes milliseconds, even for another process replacing the same file now.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// The temporary names of a writer: "." + the file's name + `infix` + a suffix
// of `suffix_length` characters (or of 1 to `suffix_length` digits when
// `digits_only`) as the writer makes them.
struct TemporaryNaming {
  std::string_view infix;
  size_t suffix_length = 0;
  bool digits_only = false;
};

// Removes the regular files beside `file` named as `naming` names temporaries
// of `file` and older than kStaleTemporaryAge; never other files, never
// folders or links. Failures are ignored: a leftover is only clutter.
void remove_stale_temporaries(const std::filesystem::path& file, const TemporaryNaming& naming);

}  // namespace burnbox
