#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::e2e {

// A child process running one of the built executables, its output (stdout
// and stderr together) going to a file.
class Process {
 public:
  // Runs in `folder` when one is given, else in the caller's current folder.
  Process(const std::filesystem::path& program, const std::vector<std::string>& args,
          const std::filesystem::path& output, const std::filesystem::path& folder = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Its exit code once it has ended; nullopt when it still runs after
  // `limit_seconds` of real time (a hang; the caller fails the test).
  std::optional<int> wait(double limit_seconds);
  void signal(int number);
  bool running();
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
  std::filesystem::path output_;
};

// Runs `program` to its end (limit: a generous real time that only a hang
// exceeds); its exit code, -1 for a hang.
int run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args,
               std::string* output = nullptr, const std::filesystem::path& folder = {});

}  // namespace burnbox::e2e
