#include "e2e/station.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using burnbox::testing::bin_dir;

// A shell cannot escape a quote inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string Station::sim(const std::string& verb, const std::vector<std::string>& args) {
  std::vector<std::string> all = {verb, env.bench().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::string output;
  EXPECT_EQ(run_to_end(bin_dir() / "burnbox-sim", all, &output), 0) << output;
  return output;
}

// A second call adds a camera to the same bench, since "new" runs only while bench.txt is absent.
void Station::plug(int port, const std::string& family, const std::vector<std::string>& more) {
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  std::vector<std::string> args = {"--port", std::to_string(port), "--family", family};
  args.insert(args.end(), more.begin(), more.end());
  sim("plug", args);
}

void Station::settings(const std::string& text) { env.write_file("home/setting.ini", text); }

void Station::rule_file(const std::string& name, const std::string& marker, const std::string& value) {
  env.write_file("home/" + name, marker + "\r\n" + value + "\r\n");
}

void Station::sample_image(const std::string& name, const std::string& bcd, const std::string& vid,
                           const std::string& pid, const std::string& product) {
  const std::string command = quoted((burnbox::testing::source_dir() / "data/demo/make-sample-image.sh").string()) +
                              " " + quoted((env.home() / name).string()) + " " + vid + " " + pid + " " + bcd +
                              " 'Burnbox Test' " + quoted(product) + " SN0001";
  std::string output;
  ASSERT_EQ(burnbox::testing::run_command(command, &output), 0) << output;
}

int Station::burnbox(const std::vector<std::string>& args, std::string* output) {
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  std::vector<std::string> all = {"--bench", env.bench().string()};
  all.insert(all.end(), args.begin(), args.end());
  return run_to_end(bin_dir() / "burnbox", all, output, env.home());
}

std::unique_ptr<Process> Station::start_burnbox(const std::vector<std::string>& args) {
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  std::vector<std::string> all = {"--bench", env.bench().string()};
  all.insert(all.end(), args.begin(), args.end());
  // No folder is passed, so unlike burnbox() this child starts in the test's own current folder.
  // The counter gives each child its own output file, burnbox-1.out first.
  return std::make_unique<Process>(bin_dir() / "burnbox", all,
                                   env.root() / ("burnbox-" + std::to_string(++outputs_) + ".out"));
}

bool Station::wait_for_window(Process& process) {
  // 12000 sleeps of 10 ms bound the wait at about two minutes; a process that has ended stops it
  // at once.
  for (int i = 0; i < 12000 && process.running(); ++i) {
    if (fs::exists(env.runtime() / "burnbox" / "burnbox.sock")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Station::wait_for_output(Process& process, const std::string& text) {
  for (int i = 0; i < 12000 && process.running(); ++i) {
    if (process.output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, because the process can print the text and end between two polls.
  return process.output().find(text) != std::string::npos;
}

std::string Station::learn(const std::vector<int>& ports) {
  std::unique_ptr<Process> learning = start_burnbox({"--learn-ports", std::to_string(ports.size())});
  EXPECT_TRUE(wait_for_output(*learning, "Please use the same camera plug in!")) << learning->output();
  // The order of `ports` decides the numbering: with {3, 1} the camera on port 3 is remembered as
  // "Port 01". Each camera is unplugged before the next is plugged, so one at a time is present.
  for (size_t i = 0; i < ports.size(); ++i) {
    plug(ports[i], "h");
    char text[32];
    std::snprintf(text, sizeof text, "Port %02d remember!", static_cast<int>(i + 1));
    EXPECT_TRUE(wait_for_output(*learning, text)) << learning->output();
    sim("unplug", {"--port", std::to_string(ports[i])});
  }
  EXPECT_EQ(learning->wait(120), 0) << learning->output();
  return learning->output();
}

std::string Station::home_file(const std::string& name) const {
  return burnbox::testing::TestEnv::read_file(env.home() / name);
}

std::string Station::shown(int port) {
  std::istringstream lines(sim("show"));
  // The space after the number keeps port 1 from matching the line of port 10.
  const std::string prefix = "hub1 " + std::to_string(port) + " ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return {};
}

}  // namespace burnbox::e2e
