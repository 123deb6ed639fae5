/*
 * Runs a program as a child process with stdout and stderr going to one file, which can be read
 * back at any time. The non-blocking poll in running() is what reaps the child and stores its exit
 * code; wait(), signal() and the destructor go through it, so a pid already reaped is not
 * signalled. run_to_end() wraps this into one blocking call.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace burnbox::e2e {
namespace {
constexpr double kHangSeconds = 120;
}

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output, const std::filesystem::path& folder)
    : output_(output) {
  // Everything the child needs is made before the fork: the test process
  // has threads, and the child may only make system calls.
  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers aim into the strings of argv_text, which must stay unchanged until execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string output_path = output.string();
  const std::string folder_path = folder.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // The output file is already open, so a relative output path resolves against the parent's
    // folder. Exit code 126 means the folder could not be entered, 127 that the program could not
    // be started.
    if (!folder_path.empty() && ::chdir(folder_path.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait(kHangSeconds);
  }
}

bool Process::running() {
  if (code_ || pid_ <= 0) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    // Death by signal is reported as shells do: SIGKILL (9) gives 137.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::optional<int> Process::wait(double limit_seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  while (running()) {
    // A timeout leaves the child running; the caller may wait again.
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return code_;
}

void Process::signal(int number) {
  if (running()) ::kill(pid_, number);
}

std::string Process::output() const {
  std::ifstream in(output_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args, std::string* output,
               const std::filesystem::path& folder) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("burnbox-e2e-" + std::to_string(::getpid()) + ".out");
  int code = -1;
  {
    Process process(program, args, file, folder);
    // On a timeout the result is -1, and the destructor kills the child as this block ends, before
    // the file is removed.
    code = process.wait(kHangSeconds).value_or(-1);
    if (output != nullptr) *output = process.output();
  }
  std::filesystem::remove(file);
  return code;
}

}  // namespace burnbox::e2e
