#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "support/test_env.h"

namespace burnbox::e2e {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often `part` occurs in `text` (overlapping occurrences count).
inline size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A production station in a test's private folders: the program folder with
// its settings file, rule files and images, and a bench made by burnbox-sim.
class Station : public burnbox::testing::EnvTest {
 protected:
  // burnbox-sim VERB BENCH ARGS...; its output.
  std::string sim(const std::string& verb, const std::vector<std::string>& args = {});
  void plug(int port, const std::string& family, const std::vector<std::string>& more = {});
  void settings(const std::string& text);
  void rule_file(const std::string& name, const std::string& marker, const std::string& value);
  // The sample image in the program folder.
  void sample_image(const std::string& name, const std::string& bcd = "0102", const std::string& vid = "1B40",
                    const std::string& pid = "C123", const std::string& product = "Test Camera");

  // burnbox --bench BENCH ARGS... to its end; its exit code and output.
  // It runs in the program folder.
  int burnbox(const std::vector<std::string>& args, std::string* output = nullptr);
  // burnbox started in the background.
  std::unique_ptr<Process> start_burnbox(const std::vector<std::string>& args);
  // Waits until the running window listens for queries; false when the
  // process ended first or never got there.
  bool wait_for_window(Process& process);

  // Waits (bounded) until the running process has printed `text`.
  static bool wait_for_output(Process& process, const std::string& text);
  // Learns the multi-camera station's hub ports in this order with
  // burnbox --learn-ports, plugging and unplugging one camera of family 'h'
  // in turn; what the learning printed.
  std::string learn(const std::vector<int>& ports);

  std::string home_file(const std::string& name) const;
  bool home_has(const std::string& name) const { return std::filesystem::exists(env.home() / name); }
  // The line burnbox-sim show prints for the camera on hub1's `port`.
  std::string shown(int port);

 private:
  int outputs_ = 0;
};

}  // namespace burnbox::e2e
