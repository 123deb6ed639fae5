/*
 * Sets up, starts, kills and stops a private PostgreSQL server by running its own command line
 * tools through a shell. make() must succeed before start(), which may be called again after
 * kill_all() on the same data folder. Commands go through run_as_owner, which switches to the
 * postgres user when the test runs as root. started_ records whether the destructor has a server
 * to stop, while kill_all() finds its processes through postmaster.pid and /proc.
 */
#include "line/own_server.h"

#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/discard.h"
#include "support/test_env.h"

namespace burnbox::testing {
namespace {

namespace fs = std::filesystem;

// Ends the quoted text around each single quote and puts in an escaped one: it's becomes
// 'it'\''s'. The result may be quoted again, as happens when a command with quoted paths passes
// through run_as_owner.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

fs::path newest_binaries() {
  std::vector<fs::path> found;
  std::error_code ignored;
  // A missing folder sets the error code and gives an empty walk, so the result is an empty path,
  // which make() reports.
  for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
    if (fs::exists(e.path() / "bin" / "initdb")) found.push_back(e.path() / "bin");
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    // Compares the version folders as numbers: 9 sorts before 16, which as text would come after
    // it.
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.empty() ? fs::path() : found.back();
}

// initdb and the server refuse to run as root: they then run as postgres.
bool running_as_root() { return geteuid() == 0; }

// The parent process id in /proc/PID/stat, or -1; `zombie` when it has
// ended and waits to be reaped.
pid_t parent_of(pid_t pid, bool& zombie) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one counts. From "42 (a) b) S 7", skipping two characters leaves "S 7": state S, parent 7.
  const size_t close = text.rfind(')');
  // A process that has ended has no stat file; the text is then empty and the answer -1.
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  zombie = state == 'Z' || state == 'X';
  return parent;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* e = readdir(proc)) {
    // Names in /proc that are not numbers become 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    bool zombie = false;
    if (pid > 0 && parent_of(pid, zombie) == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// A zombie counts as gone: it runs no more, and its entry stays until its parent reaps it.
bool gone(pid_t pid) {
  bool zombie = false;
  return parent_of(pid, zombie) < 0 || zombie;
}

}  // namespace

OwnServer::OwnServer(const fs::path& folder) : folder_(folder), binaries_(newest_binaries()) {}

OwnServer::~OwnServer() { stop(); }

int OwnServer::run_as_owner(const std::string& command, std::string* output) const {
  return run_command(running_as_root() ? "runuser -u postgres -- sh -c " + shell_quoted(command) : command, output);
}

void OwnServer::give_to_owner(const fs::path& path) const {
  // Without root the server runs as the test's own user, who already owns the files.
  if (!running_as_root()) return;
  const passwd* owner = getpwnam("postgres");
  // A file the owner cannot take is found when the server reads it.
  if (owner != nullptr && chown(path.c_str(), owner->pw_uid, owner->pw_gid) != 0) return;
}

bool OwnServer::make(std::string& error) {
  if (binaries_.empty()) {
    error = "no PostgreSQL server installed (initdb not found under /usr/lib/postgresql)";
    return false;
  }
  fs::create_directories(folder_);
  // Mode 0755 lets other users reach the socket in this folder. The folder changes owner before
  // initdb runs, because initdb creates the data folder inside it as that owner.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  give_to_owner(folder_);
  std::string output;
  if (run_as_owner(shell_quoted((binaries_ / "initdb").string()) + " -D " + shell_quoted(data_folder().string()) +
                       " -U postgres --auth=trust -E UTF8 --locale=C.UTF-8",
                   &output) != 0) {
    error = "initdb failed: " + output;
    return false;
  }
  return true;
}

bool OwnServer::start(const std::vector<std::string>& settings, std::string& error) {
  settings_ = settings;
  std::string options = "-c unix_socket_directories=" + shell_quoted(folder_.string());
  // Left unset, listen_addresses defaults to localhost, so TCP is turned off explicitly.
  if (std::none_of(settings.begin(), settings.end(),
                   [](const std::string& s) { return s.rfind("listen_addresses=", 0) == 0; }))
    options += " -c listen_addresses=''";
  // Settings go in unquoted, and pg_ctl hands the options to a shell, so a value with spaces must
  // bring its own quotes.
  for (const std::string& s : settings) options += " -c " + s;
  const fs::path log = folder_ / "server.log";
  std::string output;
  if (run_as_owner(shell_quoted((binaries_ / "pg_ctl").string()) + " -D " + shell_quoted(data_folder().string()) +
                       " -l " + shell_quoted(log.string()) + " -w -t 60 -o " + shell_quoted(options) + " start",
                   &output) != 0) {
    // pg_ctl says little about the cause, so the server's log is added.
    error = "the server did not start: " + output + TestEnv::read_file(log);
    return false;
  }
  started_ = true;
  return true;
}

pid_t OwnServer::postmaster_pid() const {
  // The first line of postmaster.pid is the process id; a missing or unreadable file gives -1.
  std::ifstream in(data_folder() / "postmaster.pid");
  pid_t pid = -1;
  in >> pid;
  return in ? pid : -1;
}

void OwnServer::kill_all() {
  const pid_t postmaster = postmaster_pid();
  // A pid of -1 must not reach kill(), which would signal every process the test may signal.
  if (postmaster <= 0) return;
  // Stopped first, the server starts no process while its own are listed.
  ::kill(postmaster, SIGSTOP);
  std::vector<pid_t> all = children_of(postmaster);
  all.push_back(postmaster);
  for (pid_t pid : all) ::kill(pid, SIGKILL);
  // Waits at most 3000 times 10 ms, about 30 seconds, then carries on regardless.
  for (int i = 0; i < 3000 && !std::all_of(all.begin(), all.end(), gone); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A killed process that nobody has reaped yet still answers to its id,
  // and the server would take it for itself still running: the lock files
  // of a server known dead go, as after the machine's restart.
  std::error_code ignored;
  fs::remove(data_folder() / "postmaster.pid", ignored);
  for (const fs::directory_entry& e : fs::directory_iterator(folder_, ignored)) {
    const std::string name = e.path().filename().string();
    // Matches .s.PGSQL.5432.lock, for example, but not the socket .s.PGSQL.5432 itself.
    if (name.starts_with(".s.PGSQL.") && name.ends_with(".lock")) fs::remove(e.path(), ignored);
  }
  started_ = false;
}

void OwnServer::stop() {
  if (!started_) return;
  // Immediate mode skips the clean shutdown and its checkpoint.
  discard(run_as_owner(shell_quoted((binaries_ / "pg_ctl").string()) + " -D " + shell_quoted(data_folder().string()) +
                       " -m immediate -w -t 20 stop") == 0,
          "the stop ends the test's use of its own server; nothing after it asks the server");
  started_ = false;
}

int free_tcp_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The
  // socket is closed before returning so that the server can bind the port; a failure gives 0.
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace burnbox::testing
