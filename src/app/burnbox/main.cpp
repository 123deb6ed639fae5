#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/burnbox/close_on_signal.h"
#include "app/burnbox/front_end.h"
#include "app/burnbox/history_command.h"
#include "app/burnbox/inspect_command.h"
#include "app/burnbox/learn_ports_command.h"
#include "app/burnbox/multi_once_command.h"
#include "app/version.h"
#include "base/job_timeline.h"
#include "config/settings_file.h"
#include "config/start_up_settings.h"
#include "device_port_choice.h"
#include "history/record_job.h"
#include "history/record_json.h"
#include "list_command.h"
#include "multi/multi_window.h"
#include "multi/port_burner.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/port_memory_store.h"
#include "single/app.h"
#include "single/exit_codes.h"
#include "single/single_window_session.h"
#include "ui/prompter.h"

namespace {

const char* const kUsage =
    "Usage: burnbox [options] [switches]\n"
    "Programs the SPI flash of USB cameras. Without switches the window waits for\n"
    "cameras and the operator; with switches it runs unattended and ends with an\n"
    "exit code.\n"
    "\n"
    "Switches (also with '/' instead of '-'):\n"
    "  -s FILE, -f FILE  program FILE into the attached camera (waits for one)\n"
    "  -silent           unattended: no camera ends at once; no Result.txt or CmdModeLog.log\n"
    "  -dump             write the first camera's flash to dump.bin in the current folder\n"
    "  -HWID ID          prefer the camera whose device id contains ID (21 characters or more)\n"
    "  -m                show the message boxes of command-line mode\n"
    "  -w                show the power-source check's boxes in command-line mode\n"
    "  -sa               allow a second instance\n"
    "\n"
    "Exit codes: 0 pass, 1 fail, 2 rework fail, 3 string change fail, 5 flash information\n"
    "late, 6 unknown flash refused, 10 no usable image, 30 camera matches no device set,\n"
    "31 no camera, 38 interrupted during a job, 100 camera streaming, 190 nothing done.\n"
    "\n"
    "Options:\n"
    "  --home DIR     program folder (settings file, rule files, logs); also BURNBOX_HOME\n"
    "  --bench DIR    use the virtual bench in DIR instead of the machine's cameras; also BURNBOX_BENCH\n"
    "  --headless     show no window even on a display: the log goes to standard error\n"
    "  --list         print the attached cameras, one line each\n"
    "  --inspect FILE show what an image file holds: code, ids, type number, strings, fitting cameras\n"
    "  --multi-once   burn one batch in the multi-camera window: wait for the configured number of\n"
    "                 cameras (or take those present at start), burn, preview and verify as the\n"
    "                 settings say, print one line per port; exit 0 only when every port passed and\n"
    "                 its camera is back on its port, else 1\n"
    "  --learn-ports [N]\n"
    "                 learn N hub ports (default: MultiDeviceCount) in the order cameras arrive,\n"
    "                 save them and exit 0\n"
    "  --history [--serial S] [--since DATE] [--result pass|fail]\n"
    "                 list the station's burn history (burn_history.db in the program folder):\n"
    "                 every job with its camera, serial number, image hash, verdict and timeline;\n"
    "                 DATE is UTC, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]\n"
    "  --history --summary\n"
    "                 passes, failures and yield per day and per image\n"
    "  --json         with --list, --inspect, --multi-once, --history and the unattended switches:\n"
    "                 one JSON object per line on standard output (schema in the README)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

struct Options {
  bool list = false;
  bool json = false;
  bool history = false;
  burnbox::app::HistoryOptions history_options;
  bool multi_once = false;
  bool learn_ports = false;
  std::optional<int> port_count;  // --learn-ports N
  std::optional<std::filesystem::path> bench;
  std::vector<std::string> switches;  // everything that is not an option of the tool itself
};

bool is_number(const char* text) {
  if (*text == '\0' || std::strlen(text) > 3) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// Reads the options of the tool itself ("--..."); every other argument is a
// switch of the command line. False on an option it does not know or one
// without its value.
bool parse_options(int argc, char** argv, Options& options) {
  if (const char* bench = std::getenv("BURNBOX_BENCH"); bench != nullptr && *bench != '\0') options.bench = bench;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strncmp(argv[i], "--", 2) != 0) {
      options.switches.emplace_back(argv[i]);
    } else if (std::strcmp(argv[i], "--list") == 0) {
      options.list = true;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(argv[i], "--history") == 0) {
      options.history = true;
    } else if (std::strcmp(argv[i], "--summary") == 0) {
      options.history_options.summary = true;
    } else if (std::strcmp(argv[i], "--serial") == 0 && has_value) {
      options.history_options.filter.serial = argv[++i];
    } else if (std::strcmp(argv[i], "--since") == 0 && has_value) {
      if (!burnbox::history::valid_since(argv[i + 1])) {
        std::fprintf(stderr, "burnbox: --since %s: not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC)\n",
                     argv[i + 1]);
        return false;
      }
      options.history_options.filter.since = argv[++i];
    } else if (std::strcmp(argv[i], "--result") == 0 && has_value) {
      const std::string result = argv[++i];
      if (result != "pass" && result != "fail") {
        std::fprintf(stderr, "burnbox: --result %s: say pass or fail\n", result.c_str());
        return false;
      }
      options.history_options.filter.passed = result == "pass";
    } else if (std::strcmp(argv[i], "--multi-once") == 0) {
      options.multi_once = true;
    } else if (std::strcmp(argv[i], "--learn-ports") == 0) {
      options.learn_ports = true;
      if (has_value && is_number(argv[i + 1])) options.port_count = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--bench") == 0 && has_value) {
      options.bench = argv[++i];
    } else if (std::strcmp(argv[i], "--home") == 0 && has_value) {
      burnbox::platform::set_program_folder(argv[++i]);
    } else {
      std::fprintf(stderr, "burnbox: unknown option %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

int list_cameras(const Options& options) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) {
    if (!error.empty()) {
      std::fprintf(stderr, "burnbox: %s\n", error.c_str());
      return 1;
    }
    std::puts("No camera backend is available on this system.");
    return 0;
  }
  return burnbox::app::run_list_command(*port, stdout, options.json);
}

// The window that a signal closes, once it runs.
class SignalTarget {
 public:
  using Closer = std::function<void()>;
  void attach(Closer closer) {
    std::lock_guard lock(mutex_);
    closer_ = std::move(closer);
    if (closer_ && requested_) closer_();
  }
  void close() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (closer_) closer_();
  }

 private:
  std::mutex mutex_;
  Closer closer_;
  bool requested_ = false;
};

void print_log(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out += c;
  }
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

int run_single_window(const Options& options, const burnbox::single::CommandLineState& state,
                      burnbox::ui::Prompter& prompter, SignalTarget& signals, burnbox::app::FrontEnd& front_end) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) {
    std::fprintf(stderr, "burnbox: %s\n", error.empty() ? "no camera backend on this system" : error.c_str());
    return burnbox::single::kExitJobFailed;
  }
  burnbox::single::SingleWindowSession session(*port, state, prompter, print_log);
  front_end.attach(session.loop());
  signals.attach([&session] { session.request_close(); });
  const int code = session.run();
  signals.attach({});
  return code;
}

int run_multi_window(const Options& options, burnbox::ui::Prompter& prompter, SignalTarget& signals) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) {
    std::fprintf(stderr, "burnbox: %s\n", error.empty() ? "no camera backend on this system" : error.c_str());
    return burnbox::single::kExitJobFailed;
  }
  std::unique_ptr<burnbox::multi::PortBurner> burner = burnbox::multi::make_port_burner();
  burnbox::ui::EventLoop loop;
  burnbox::ui::Window window(loop, prompter);
  burnbox::multi::MultiWindow dialog(*port, *burner, burnbox::platform::PortMemoryStore());
  signals.attach([&loop, &window, &dialog] {
    loop.post([&window, &dialog] {
      if (!window.ended()) dialog.on_close(window);
    });
  });
  const int code = window.run_modal(dialog);
  signals.attach({});
  return code;
}

// The station commands of the multi-camera window: one instance at a time,
// with the maker ids of the settings file, like the window itself.
int run_station_command(const Options& options, burnbox::ui::Prompter& prompter, SignalTarget& signals) {
  burnbox::platform::InstanceLock instance;
  if (instance.another_instance_runs()) {
    std::fprintf(stderr, "burnbox: %s\n", burnbox::single::kAnotherInstanceText);
    return 1;
  }
  burnbox::config::apply_maker_ids(burnbox::config::FindSettingsFile(burnbox::config::SettingsReader::StartUp));
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) {
    std::fprintf(stderr, "burnbox: %s\n", error.empty() ? "no camera backend on this system" : error.c_str());
    return 1;
  }
  auto attach = [&signals](std::function<void()> closer) { signals.attach(std::move(closer)); };
  if (options.learn_ports) {
    return burnbox::app::run_learn_ports_command(*port, prompter, options.port_count, attach, stdout);
  }
  return burnbox::app::run_multi_once_command(*port, prompter, attach, stdout, stderr, options.json);
}

bool has_argument(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

// With --json a window's run prints every job it records and, last, how it
// ended: a script reads standard output alone.
void print_jobs_as_json() {
  burnbox::history::set_record_listener([](const burnbox::history::BurnRecord& record) {
    std::fputs(burnbox::history::json_line(burnbox::history::record_json(record)).c_str(), stdout);
    std::fflush(stdout);
  });
}

// The specified waits the run took on the window's thread and on its jobs'
// threads, in real milliseconds: the part of the wall time the protocol asks
// for (benchmarks split a run's time with it).
uint64_t run_waits_ms(const burnbox::timeline::JobTimeline& run) {
  burnbox::clock::Duration waits{};
  for (const burnbox::timeline::PhaseTime& phase : run.phases()) waits += phase.wait;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waits).count());
}

int print_exit_as_json(int code, const burnbox::timeline::JobTimeline& run) {
  const int status = code & 0xFF;
  std::fputs(burnbox::history::json_line(
                 nlohmann::ordered_json{
                     {"type", "exit"},
                     {"exit_code", status},
                     {"window_code", code},
                     {"wall_ms", std::chrono::duration_cast<std::chrono::milliseconds>(run.elapsed()).count()},
                     {"waits_ms", run_waits_ms(run)}})
                 .c_str(),
             stdout);
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const bool headless = burnbox::app::FrontEnd::take_headless_option(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--inspect") == 0) {
      if (i + 1 >= argc) {
        std::fputs("burnbox: --inspect needs an image file\n", stderr);
        return 2;
      }
      return burnbox::app::inspect_image(argv[i + 1], stdout, stderr, has_argument(argc, argv, "--json"));
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("burnbox %s\n", burnbox::app::version_text());
      return 0;
    }
  }
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.list) return list_cameras(options);
  if (options.history) {
    options.history_options.json = options.json;
    return burnbox::app::run_history_command(burnbox::platform::program_folder(), options.history_options, stdout,
                                             stderr);
  }
  if (options.history_options.summary || options.history_options.filter.serial ||
      options.history_options.filter.since || options.history_options.filter.passed) {
    std::fputs("burnbox: --summary, --serial, --since and --result go with --history\n", stderr);
    return 2;
  }

  SignalTarget signals;
  burnbox::app::CloseOnSignal close_on_signal([&signals] { signals.close(); });
  burnbox::app::FrontEnd front_end(argc, argv, headless || options.multi_once || options.learn_ports,
                                   !options.switches.empty());
  burnbox::ui::Prompter& prompter = front_end.prompter();
  if (options.multi_once || options.learn_ports) return run_station_command(options, prompter, signals);
  if (options.json) print_jobs_as_json();
  burnbox::single::App app(options.switches,
                           {.run_multi = [&] { return run_multi_window(options, prompter, signals); },
                            .run_single =
                                [&](const burnbox::single::CommandLineState& state) {
                                  return run_single_window(options, state, prompter, signals, front_end);
                                }},
                           prompter);
  burnbox::timeline::JobTimeline run;
  run.start(burnbox::timeline::Phase::kPreparation);
  burnbox::timeline::ThreadTimeline timed(&run);
  // The process exit status keeps the low eight bits of the window's code.
  const int code = app.InitInstance();
  run.stop();
  return options.json ? print_exit_as_json(code, run) : code;
}
