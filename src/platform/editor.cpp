#include "platform/editor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "base/text.h"

extern char** environ;

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

struct EditorCommand {
  std::vector<std::string> words;
  bool wait = true;
};

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

EditorCommand choose_command() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    std::vector<std::string> words = split_words(value != nullptr ? value : "");
    if (!words.empty()) return {std::move(words), true};
  }
  return {{"xdg-open"}, false};
}

bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path, found the way a shell finds it, before any fork: a
// child of a threaded process may only call async-signal-safe functions.
std::optional<fs::path> find_program(const std::string& name) {
  if (name.find('/') != std::string::npos)
    return is_executable_file(name) ? std::optional<fs::path>(name) : std::nullopt;
  const char* search = std::getenv("PATH");
  std::string_view folders = search != nullptr && *search != '\0' ? search : kDefaultSearchPath;
  while (!folders.empty()) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / name;
    if (is_executable_file(candidate)) return candidate;
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
  }
  return std::nullopt;
}

// In the child: signals that this process ignores must not stay ignored in
// the editor, no descriptor but the error pipe reaches it, and a failed exec
// reports its errno through the pipe.
[[noreturn]] void exec_child(const char* program, char* const* argv, int error_pipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      struct sigaction restored {};
      restored.sa_handler = SIG_DFL;
      sigaction(signal_number, &restored, nullptr);
    }
  }
  if (error_pipe > STDERR_FILENO) {
    ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(error_pipe) - 1, 0);
    ::close_range(static_cast<unsigned>(error_pipe) + 1, ~0u, 0);
  }
  ::execve(program, argv, environ);
  int error = errno;
  (void)!::write(error_pipe, &error, sizeof error);
  ::_exit(127);
}

pid_t wait_for(pid_t child) {
  int status = 0;
  pid_t result = 0;
  while ((result = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return result;
}

// The errno of a failed exec, or 0 once the child has run its program.
int exec_error(int read_end) {
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(read_end, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

EditorOutcome failure(const std::string& program, const std::string& reason) {
  return {EditorOutcome::Kind::kFailed, "cannot open the editor \"" + program + "\": " + reason};
}

}  // namespace

EditorOutcome open_in_editor(const fs::path& file) {
  EditorCommand command = choose_command();
  std::optional<fs::path> program = find_program(command.words.front());
  if (!program.has_value()) {
    return failure(command.words.front(), command.wait ? "not found" : "not found; set VISUAL or EDITOR");
  }
  std::error_code ignored;
  command.words.push_back(fs::absolute(file, ignored).string());
  std::vector<char*> argv;
  for (std::string& word : command.words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return failure(command.words.front(), std::strerror(errno));
  pid_t child = ::fork();
  if (child == 0) {
    // Not waited for: the editor is handed to init through a short-lived
    // middle child, so it leaves no zombie and outlives this process freely.
    if (!command.wait) {
      pid_t editor = ::fork();
      if (editor < 0) {
        int error = errno;
        (void)!::write(pipe_ends[1], &error, sizeof error);
        ::_exit(127);
      }
      if (editor > 0) ::_exit(0);
      ::setsid();
    }
    exec_child(program->c_str(), argv.data(), pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  if (child < 0) {
    ::close(pipe_ends[0]);
    return failure(command.words.front(), std::strerror(errno));
  }
  int error = exec_error(pipe_ends[0]);
  ::close(pipe_ends[0]);
  wait_for(child);
  if (error != 0) return failure(command.words.front(), std::strerror(error));
  return {command.wait ? EditorOutcome::Kind::kClosed : EditorOutcome::Kind::kStarted, {}};
}

}  // namespace burnbox::platform
