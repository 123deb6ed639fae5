/*
 * Loads profile files into a ProfileDocument and puts changed ones back. Plain reads take no lock
 * and drop the load state, so missing and unreadable files look alike to them. Writes go through
 * update_profile, which locks the folder, loads, applies the change, compares the text and
 * replaces the file in its former encoding. The lock must come before the load, or two writers
 * could start from the same content and the later one would undo the earlier one's change.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "platform/folders.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

enum class Encoding { kUtf8, kUtf16Le };

// Missing and unreadable are kept apart for update_profile: the first lets a write create the
// file, the second forbids the write.
struct ProfileFile {
  enum class State { kRead, kMissing, kUnreadable } state = State::kMissing;
  Encoding encoding = Encoding::kUtf8;
  // False when the bytes would not survive decoding and encoding again
  // (broken UTF-16), so that a write cannot damage what it does not change.
  bool round_trips = true;
  ProfileDocument document;
};

// The UTF-16 mark is put back here because load cuts it off before parsing. A UTF-8 mark stays
// inside the document's first line and needs no such step.
std::string encode(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return text;
  std::vector<uint8_t> bytes = utf16le_bytes(utf8_to_utf16(text));
  return std::string(kUtf16LeBom) + std::string(bytes.begin(), bytes.end());
}

bool read_all(int fd, std::string& bytes) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    // A signal that arrives before any data is read is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

ProfileFile load(const fs::path& file) {
  ProfileFile result;
  // O_NONBLOCK: a FIFO in place of the file must not hang the reader.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      trace("profile: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
      result.state = ProfileFile::State::kUnreadable;
    }
    return result;
  }
  struct stat info {};
  std::string bytes;
  // The type is checked on the open descriptor, so it is that of the very file being read. A
  // directory can be opened for reading too, and is turned away here.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && read_all(fd, bytes);
  ::close(fd);
  if (!ok) {
    trace("profile: cannot read %s\n", file.c_str());
    result.state = ProfileFile::State::kUnreadable;
    return result;
  }
  result.state = ProfileFile::State::kRead;
  if (bytes.starts_with(kUtf16LeBom)) {
    result.encoding = Encoding::kUtf16Le;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + kUtf16LeBom.size();
    std::string text = utf16_to_utf8(utf16_from_le_bytes(data, bytes.size() - kUtf16LeBom.size()));
    // The comparison covers the whole file including the mark; a file with an odd number of bytes
    // cannot pass it.
    result.round_trips = encode(text, Encoding::kUtf16Le) == bytes;
    result.document = ProfileDocument::parse(text);
  } else {
    result.document = ProfileDocument::parse(bytes);
  }
  return result;
}

// Holds an exclusive flock on the file's folder: writers of profiles in one
// folder take turns, readers never wait (they see the old or the new file).
class FolderWriteLock {
 public:
  // The lock sits on the folder because the file may not exist yet and is itself replaced by a
  // write. A bare file name has an empty parent path, which stands for the current folder.
  explicit FolderWriteLock(const fs::path& file) {
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderWriteLock() {
    // Closing the descriptor also releases the flock.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

ProfileDocument read_profile(const fs::path& file) { return load(file).document; }

int get_private_profile_int(const fs::path& file, std::string_view section, std::string_view key, int default_value) {
  return read_profile(file).get_int(section, key, default_value);
}

std::string get_private_profile_string(const fs::path& file, std::string_view section, std::string_view key,
                                       std::string_view default_value, size_t buffer_chars) {
  return read_profile(file).get_string(section, key, default_value, buffer_chars);
}

bool update_profile(const fs::path& file, const std::function<bool(ProfileDocument&)>& change) {
  // Declared first, so it is released last, after the file has been replaced.
  FolderWriteLock lock(file);
  ProfileFile current = load(file);
  if (current.state == ProfileFile::State::kUnreadable) return false;
  std::string before = current.document.text();
  if (!change(current.document)) return false;
  std::string after = current.document.text();
  bool exists = current.state == ProfileFile::State::kRead;
  // Deleting a key from a missing file ends here: both texts are empty, so the call succeeds and
  // no file is created.
  if (after == before && (exists || after.empty())) return true;
  // Tested after the unchanged case, so an update without effect still succeeds on such a file.
  if (!current.round_trips) {
    trace("profile: %s is not valid UTF-16; not written\n", file.c_str());
    return false;
  }
  return replace_file_atomically(file, encode(after, current.encoding));
}

bool write_private_profile_string(const fs::path& file, std::string_view section, std::string_view key,
                                  std::optional<std::string_view> value) {
  // A false from set abandons the write. Erasing reports true even when the key is absent;
  // update_profile then finds the text unchanged.
  return update_profile(file, [&](ProfileDocument& document) {
    if (value.has_value()) return document.set(section, key, *value);
    document.erase_key(section, key);
    return true;
  });
}

bool delete_profile_section(const fs::path& file, std::string_view section) {
  return update_profile(file, [&](ProfileDocument& document) {
    document.erase_section(section);
    return true;
  });
}

std::vector<std::string> profile_section_keys(const fs::path& file, std::string_view section) {
  return read_profile(file).keys(section);
}

}  // namespace burnbox::platform
