/*
 * Runs a command against a bench's emulated bus and hands back its exit status. The arguments are
 * checked first, then the process replaces itself once with a copy running under the preload, and
 * that copy repeats the check and goes on. It opens the bench, builds the bus, keeps it in step
 * through the bench's event listener, and waits for the forked command while passing signals on to
 * it. The listener refers to the bus, so it is taken off before the bus is destroyed.
 */
#include "sim/usb/usb_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "sim/bench_port.h"
#include "sim/usb/emulated_bus.h"

namespace burnbox::sim::usb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPreload = "libumockdev-preload.so.0";
// Set once this process runs under the preload, so that it starts itself
// again only once.
constexpr const char* kUnderPreload = "BURNBOX_USB_PRELOADED";

// Shared with the signal handler, hence the type. Zero means no child, and the handler must test
// for it: kill() with pid 0 would signal this process's whole group.
volatile sig_atomic_t child_pid = 0;

void forward_signal(int number) {
  if (child_pid > 0) ::kill(child_pid, number);
}

// A sanitizer runtime must come first among the preloaded libraries; when
// this build has one, it goes before umockdev's.
std::string sanitizer_runtime() {
  std::ifstream maps("/proc/self/maps");
  std::string entry;
  while (std::getline(maps, entry)) {
    // The mapped file's path runs from the first slash to the end of the line; anonymous mappings
    // have none and are skipped.
    size_t slash = entry.find('/');
    if (slash == std::string::npos) continue;
    std::string path = entry.substr(slash);
    std::string file = fs::path(path).filename().string();
    if (file.starts_with("libasan.so") || file.starts_with("libtsan.so")) return path;
  }
  return "";
}

// Order matters: sanitizer runtime, then umockdev, then whatever the caller already had in
// LD_PRELOAD, which is kept.
std::string preload_list() {
  std::string list;
  std::string runtime = sanitizer_runtime();
  if (!runtime.empty()) list = runtime + ":";
  list += kPreload;
  if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
    list += ":" + std::string(existing);
  }
  return list;
}

// umockdev's own calls on the testbed go through the preload, so this
// process runs under it as well as the command.
[[noreturn]] void restart_under_preload(const std::string& program, const std::vector<std::string>& args) {
  ::setenv("LD_PRELOAD", preload_list().c_str(), 1);
  ::setenv(kUnderPreload, "1", 1);
  // The subcommand word is put back, so that the new process sees the same command line and parses
  // the same arguments.
  std::vector<std::string> words{program, "usb"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // Reached only when execv fails, since on success it does not return.
  std::fprintf(stderr, "burnbox-sim usb: cannot start again under %s: %s\n", kPreload, std::strerror(errno));
  std::exit(1);
}

struct Arguments {
  fs::path bench;
  fs::path log;
  std::vector<std::string> command;
};

// Reads options up to the first "--" and leaves the rest untouched. With "bench --log f -- ls -l",
// i stops at 3 and the command is "ls -l", whose dash is not taken for an option here.
bool parse(const std::vector<std::string>& args, Arguments& out, std::string& error) {
  size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--log" && i + 1 < args.size()) {
      out.log = args[++i];
    } else if (!args[i].starts_with("-") && out.bench.empty()) {
      out.bench = args[i];
    } else {
      error = "unexpected argument '" + args[i] + "'";
      return false;
    }
  }
  if (out.bench.empty()) {
    error = "give the bench folder";
    return false;
  }
  // Catches both a missing "--" and one with nothing after it, so run_child() can rely on
  // command[0].
  if (i + 1 >= args.size()) {
    error = "give the command to run after --";
    return false;
  }
  out.command.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  return true;
}

int run_child(const std::vector<std::string>& command, std::ostream& err) {
  // execvp wants writable strings, so the words are copied and argv points into the copies, which
  // must outlive it.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::unsetenv(kUnderPreload);
  pid_t pid = ::fork();
  if (pid < 0) {
    err << "burnbox-sim usb: cannot start " << command[0] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    // Only a failed exec gets here. The child leaves by _exit, so it does not run the parent's
    // exit handlers or destructors, and 127 is the shell's code for a command that cannot be run.
    std::fprintf(stderr, "burnbox-sim usb: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  // Set before the handlers go in, so that the first signal they catch already has a target.
  child_pid = pid;
  struct sigaction forward {};
  forward.sa_handler = forward_signal;
  ::sigemptyset(&forward.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &forward, nullptr);
  int status = 0;
  // A forwarded signal interrupts the wait, as the handler is installed without SA_RESTART; the
  // wait resumes until the command itself ends.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child_pid = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a command ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int run_usb_command(const std::string& program, const std::vector<std::string>& args, std::ostream& err) {
  Arguments arguments;
  std::string error;
  if (!parse(args, arguments, error)) {
    err << "burnbox-sim usb: " << error << "\n(see burnbox-sim --help)\n";
    return 2;
  }
  // Does not return. Usage errors are reported before this, without a restart.
  if (std::getenv(kUnderPreload) == nullptr) restart_under_preload(program, args);

  std::unique_ptr<BenchPort> port = BenchPort::open(arguments.bench, error);
  if (!port) {
    err << "burnbox-sim usb: " << error << "\n";
    return 1;
  }
  std::unique_ptr<EmulatedBus> bus = EmulatedBus::create(port->state(), arguments.bench, arguments.log, error);
  if (!bus) {
    err << "burnbox-sim usb: " << error << "\n";
    return 1;
  }
  port->set_event_listener([&bus](const device::DeviceEvent&) { bus->sync(); });
  // A change that came between the bus's making and the listener.
  bus->sync();
  int code = run_child(arguments.command, err);
  // The listener captures the local bus pointer by reference, so it must go before the reset
  // below.
  port->set_event_listener(nullptr);
  bus.reset();
  return code;
}

}  // namespace burnbox::sim::usb
