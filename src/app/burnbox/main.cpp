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
#include "app/burnbox/line_commands.h"
#include "app/burnbox/multi_once_command.h"
#include "app/burnbox/option_parser.h"
#include "app/burnbox/progress_line.h"
#include "app/burnbox/repair_commands.h"
#include "app/burnbox/tool_exit_codes.h"
#include "app/burnbox/unattended_prompter.h"
#include "app/version.h"
#include "base/job_timeline.h"
#include "config/settings_file.h"
#include "config/start_up_settings.h"
#include "device_port_choice.h"
#include "flash/download_job.h"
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
    "exit code. Progress goes to standard error: one updating line on a terminal,\n"
    "plain lines otherwise.\n"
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
    "Exit codes of a job: 0 pass, 1 fail, 2 rework fail, 3 string change fail, 5 flash\n"
    "information late, 6 unknown flash refused, 10 no usable image, 30 camera matches no\n"
    "device set, 31 no camera, 38 interrupted during a job, 100 camera streaming,\n"
    "190 nothing done. The tool's own: 64 bad option or value, 65 image no camera\n"
    "takes, 66 file cannot be read, 69 bench or cameras cannot be opened, 73 file\n"
    "cannot be written, 77 the private folder is not the user's alone, 78 no --home and\n"
    "the program's folder is a system folder.\n"
    "\n"
    "Options (a value also as OPTION=VALUE):\n"
    "  --home DIR     program folder (settings file, rule files, logs); also BURNBOX_HOME\n"
    "  --bench DIR    use the virtual bench in DIR instead of the machine's cameras; also BURNBOX_BENCH\n"
    "  --headless     show no window even on a display: the log goes to standard error\n"
    "  --list         print the attached cameras, one line each, after a header line\n"
    "  --inspect FILE show what an image file holds: code, ids, type number, strings, fitting cameras\n"
    "  --multi-once   burn one batch in the multi-camera window: wait for the configured number of\n"
    "                 cameras (or take those present at start), burn, preview and verify as the\n"
    "                 settings say, print one line per port as its state changes and its verdict;\n"
    "                 exit 0 only when every port passed and its camera is back on its port, else 1\n"
    "  --learn-ports [N]\n"
    "                 learn N hub ports (1 to 8; default: MultiDeviceCount) in the order cameras\n"
    "                 arrive, save them and exit 0\n"
    "  --dump FILE    read the whole flash of one camera into FILE\n"
    "  --erase        erase the whole flash of one camera\n"
    "  --verify FILE  compare the flash of one camera with FILE\n"
    "  --port HUB:PORT\n"
    "                 the camera of --dump, --erase or --verify (else -HWID ID, else the only camera)\n"
    "  --history [--serial S] [--since DATE] [--until DATE] [--result pass|fail]\n"
    "            [--limit N | --last N]\n"
    "                 list the station's burn history (burn_history.db in the program folder):\n"
    "                 every job with its camera, serial number, image hash, verdict and timeline,\n"
    "                 oldest first; --since from DATE on, --until before DATE; --limit the first N,\n"
    "                 --last the newest N; DATE is UTC, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]\n"
    "  --history --summary [--by day|image|port]\n"
    "                 passes, failures and yield per day and per image, or per day, image or port\n"
    "  --history --line [--summary] [FILTERS]\n"
    "                 every station's records of the line ([LINE] in the settings), or their\n"
    "                 yield per day, image, station and port\n"
    "  --line-init    create or migrate the line's schema and the group role burnbox_station\n"
    "                 (run once, with an administrator's role)\n"
    "  --line-import  make the station's rule files' current values the line's counters, once\n"
    "  --json         with --list, --inspect, --multi-once, --history and the unattended switches:\n"
    "                 one JSON object per line on standard output (schema in the README)\n"
    "  --help, -h, -help, /?\n"
    "                 show this text\n"
    "  --version, -V  show the version\n";

using burnbox::app::ToolOptions;
using Options = ToolOptions;
using burnbox::app::ProgressLine;

// Why a command could not reach the cameras, and the code it ends with.
int bench_unavailable(const std::string& error) {
  // An empty text means there is no backend at all, so a fixed message stands in for it.
  std::fprintf(stderr, "burnbox: %s\n", error.empty() ? "no camera backend on this system" : error.c_str());
  return burnbox::app::kExitBenchUnavailable;
}

int list_cameras(const Options& options) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) return bench_unavailable(error);
  return burnbox::app::run_list_command(*port, stdout, options.json);
}

// The window that a signal closes, once it runs.
class SignalTarget {
 public:
  using Closer = std::function<void()>;
  // A close request that came before any window was attached is not lost: requested_ stays set, so
  // the new closer runs at once. An empty closer detaches. The closer runs under the lock, so once
  // attach({}) returns, no earlier closer is still running and the objects it refers to may be
  // destroyed. For the same reason a closer must not call attach or close itself: std::mutex is
  // not recursive.
  void attach(Closer closer) {
    std::lock_guard lock(mutex_);
    closer_ = std::move(closer);
    if (closer_ && requested_) closer_();
  }
  // Remembers the request even when nothing is attached. The flag is not cleared again, so a
  // window attached later closes too.
  void close() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (closer_) closer_();
  }

 private:
  // Guards both members below.
  std::mutex mutex_;
  Closer closer_;
  bool requested_ = false;
};

// One line object for the whole process, built on first use, so that log text and progress updates
// pass through the same place.
ProgressLine& progress() {
  static ProgressLine line;
  return line;
}

// Drops carriage returns, so "a\r\nb" reaches the progress line as "a\nb"; on a terminal a bare
// one would send the cursor back to the start of the line.
void print_log(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out += c;
  }
  progress().print(out);
}

// The phase of a download as its status byte tells it.
const char* download_phase(uint8_t status) {
  switch (status) {
    case burnbox::flash::kDownloadStarted:
      return "download: starting";
    case burnbox::flash::kDownloadWriting:
      return "download: erasing and writing";
    case burnbox::flash::kDownloadChecking:
      return "download: checking";
    case burnbox::flash::kDownloadDeviceChecksum:
      return "download: camera checksum";
    case burnbox::flash::kDownloadFinished:
      return "download: finished";
    case burnbox::flash::kDownloadFailed:
      return "download: failed";
    default:
      return nullptr;  // no job runs: the bar is only being reset
  }
}

// A status without a phase gives null and leaves the line as it is.
void show_download_progress(uint8_t status, int percent) {
  if (const char* phase = download_phase(status)) progress().show(phase, percent);
}

// A headless window that waits for a camera says so once, with how to stop
// it: otherwise a script's log shows nothing at all.
//
// A camera can also be on its port and not answer yet when the window counts
// the cameras (still starting), and answer a moment later without another
// device event: a window that has waited, its list unchanged, for a while
// looks again, as when a camera is plugged in. The while is real time, well
// beyond a re-enumeration, so that a second look never lands in a list the
// window is still building or a job it is about to start.
void follow_the_wait(burnbox::single::SingleWindowSession& session) {
  using steady = std::chrono::steady_clock;
  constexpr uint64_t kLookAgainTimer = 0xB0B0'0001;
  constexpr uint32_t kLookAgainPollMs = 1000;
  static constexpr auto kQuietFor = std::chrono::seconds(5);
  auto said = std::make_shared<bool>(false);
  auto listed_at = std::make_shared<steady::time_point>(steady::now());
  // Once the window has its first list of cameras, which it builds beside
  // its thread.
  session.dialog().set_on_cameras_listed([&session, said, listed_at] {
    *listed_at = steady::now();
    if (*said || session.window().ended() || !session.dialog().waiting_for_camera()) return;
    *said = true;
    std::fputs(
        "burnbox: waiting for a camera to be plugged in; Ctrl+C (SIGINT) or SIGTERM stops the run "
        "(exit code 190: nothing done)\n",
        stderr);
    std::fflush(stderr);
  });
  session.loop().set_timer(kLookAgainTimer, kLookAgainPollMs, [&session, listed_at] {
    if (session.window().ended() || !session.dialog().waiting_for_camera()) return;
    if (steady::now() - *listed_at < kQuietFor) return;
    *listed_at = steady::now();
    (void)session.dialog().on_device_change({.kind = burnbox::device::DeviceEvent::Kind::kArrival, .function = {}});
  });
}

int run_single_window(const Options& options, const burnbox::single::CommandLineState& state,
                      burnbox::ui::Prompter& prompter, SignalTarget& signals, burnbox::app::FrontEnd& front_end) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) return bench_unavailable(error);
  burnbox::single::SingleWindowSession session(*port, state, prompter, print_log);
  session.set_progress_sink(show_download_progress);
  follow_the_wait(session);
  front_end.attach(session.loop());
  signals.attach([&session] { session.request_close(); });
  const int code = session.run();
  signals.attach({});
  progress().finish();
  return code;
}

int run_multi_window(const Options& options, burnbox::ui::Prompter& prompter, SignalTarget& signals,
                     burnbox::app::FrontEnd& front_end) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) return bench_unavailable(error);
  std::unique_ptr<burnbox::multi::PortBurner> burner = burnbox::multi::make_port_burner();
  // The window refers to the loop, and the dialog to the port and the burner. Destruction in
  // reverse order takes down the users first, so keep this order of declarations.
  burnbox::ui::EventLoop loop;
  burnbox::ui::Window window(loop, prompter);
  burnbox::multi::MultiWindow dialog(*port, *burner, burnbox::platform::PortMemoryStore());
  front_end.attach(loop);
  signals.attach([&loop, &window, &dialog] {
    // The closer only posts, so the close itself is carried out by the loop. Whether the window
    // has ended is asked when the task runs, since it may have closed by itself after the signal
    // came.
    loop.post([&window, &dialog] {
      if (!window.ended()) dialog.on_close(window);
    });
  });
  // Headless, this window would wait for its operator without a word; the
  // switches of the unattended run are not looked at in this mode.
  if (!front_end.windows()) {
    std::fputs(
        "burnbox: the multi-camera window (MultipleMode=1) waits for cameras and its operator; switches are not "
        "looked at in this mode (--multi-once burns one batch); Ctrl+C (SIGINT) or SIGTERM closes it\n",
        stderr);
  }
  // Runs until the dialog ends; the references held by the closer are valid up to the detach that
  // follows.
  const int code = window.run_modal(dialog);
  signals.attach({});
  return code;
}

// The station commands of the multi-camera window: one instance at a time,
// with the maker ids of the settings file, like the window itself.
int run_station_command(const Options& options, burnbox::ui::Prompter& prompter, SignalTarget& signals) {
  // Stays in scope to the end of the command, so it covers the whole batch or learning run.
  burnbox::platform::InstanceLock instance;
  if (instance.another_instance_runs()) {
    std::fprintf(stderr, "burnbox: %s\n", burnbox::single::kAnotherInstanceText);
    return 1;
  }
  // Done before the port is chosen and any camera is looked at.
  burnbox::config::apply_maker_ids(burnbox::config::find_settings_file(burnbox::config::SettingsReader::kStartUp));
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) return bench_unavailable(error);
  // Lets the station window attach and detach its closer without knowing SignalTarget.
  auto attach = [&signals](std::function<void()> closer) { signals.attach(std::move(closer)); };
  // Tested first, so learning wins over a batch if both are set. It keeps the normal prompter
  // because an operator has to plug in the cameras.
  if (options.learn_ports) {
    return burnbox::app::run_learn_ports_command(*port, prompter, options.port_count, attach, stdout);
  }
  // A script runs the batch: no question waits for a terminal.
  burnbox::app::UnattendedPrompter unattended(stderr);
  return burnbox::app::run_multi_once_command(*port, unattended, attach, stdout, stderr, options.json);
}

// A repair command reads block by block: a signal stops it between two.
int run_repair(const Options& options, SignalTarget& signals) {
  // Held for the whole repair, like the lock of the station commands.
  burnbox::platform::InstanceLock instance;
  if (instance.another_instance_runs()) {
    std::fprintf(stderr, "burnbox: %s\n", burnbox::single::kAnotherInstanceText);
    return burnbox::single::kExitAnotherInstance;
  }
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) return bench_unavailable(error);
  // Atomic because the closer may set it on another thread while the command reads it. It is
  // local, so the closer that refers to it is detached before the return.
  std::atomic<bool> stop{false};
  signals.attach([&stop] { stop = true; });
  const int code = burnbox::app::run_repair_command(*port, options, progress(), stop, stderr);
  signals.attach({});
  return code;
}

// With --json a window's run prints every job it records and, last, how it
// ended: a script reads standard output alone.
void print_jobs_as_json() {
  // The listener is process-wide and must be in place before the first job is recorded. The flush
  // after each record lets a script on a pipe see a job when it ends, not when the buffer fills.
  burnbox::history::set_record_listener([](const burnbox::history::BurnRecord& record) {
    std::fputs(burnbox::history::json_line(burnbox::history::record_json(record)).c_str(), stdout);
    std::fflush(stdout);
  });
}

// The specified waits the run took on the window's thread, on its timers
// (a job's pauses) and on its jobs' threads, in real milliseconds: the part
// of the wall time the protocol asks for (benchmarks split a run's time with
// it).
uint64_t run_waits_ms(const burnbox::timeline::JobTimeline& run) {
  burnbox::clock::Duration waits{};
  // Adds up first and converts once, because duration_cast cuts off fractions: three waits of 0.6
  // ms come to 1 ms this way, but to 0 if each were converted alone.
  for (const burnbox::timeline::PhaseTime& phase : run.phases()) waits += phase.wait;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waits).count());
}

int print_exit_as_json(int code, const burnbox::timeline::JobTimeline& run) {
  // The low eight bits are what the system reports as exit status: a window code of 256 shows as 0
  // and -1 as 255. The object carries both values, and the full code is returned for main to pass
  // on.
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
  burnbox::app::ParsedCommandLine parsed = burnbox::app::parse_command_line(argc, argv);
  Options& options = parsed.options;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("burnbox %s\n", burnbox::app::version_text());
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "burnbox: %s\nTry burnbox --help.\n", parsed.error.c_str());
    return burnbox::app::kExitUsage;
  }
  if (options.home) burnbox::platform::set_program_folder(*options.home);
  if (options.inspect) return burnbox::app::inspect_image(*options.inspect, stdout, stderr, options.json);
  if (options.list) return list_cameras(options);
  if (options.history && options.history_options.line) {
    options.history_options.json = options.json;
    return burnbox::app::run_line_history(burnbox::platform::program_folder(), options.history_options, stdout, stderr);
  }
  if (options.line_init) return burnbox::app::run_line_init(burnbox::platform::program_folder(), stdout, stderr);
  if (options.line_import) return burnbox::app::run_line_import(burnbox::platform::program_folder(), stdout, stderr);
  if (options.history) {
    options.history_options.json = options.json;
    return burnbox::app::run_history_command(burnbox::platform::program_folder(), options.history_options, stdout,
                                             stderr);
  }

  // The windows and the station commands keep their files in the program
  // folder; the repair commands only read its settings.
  if (const std::string problem = burnbox::platform::program_folder_problem(); !problem.empty() && !options.repair()) {
    std::fprintf(stderr, "burnbox: %s\n", problem.c_str());
    return burnbox::app::kExitNoProgramFolder;
  }
  // Every run below keeps its locks, socket and temporary files there.
  if (const std::string problem = burnbox::platform::check_private_folders(); !problem.empty()) {
    std::fprintf(stderr, "burnbox: %s\n", problem.c_str());
    return burnbox::app::kExitNoPermission;
  }

  SignalTarget signals;
  burnbox::app::CloseOnSignal close_on_signal([&signals] { signals.close(); });
  burnbox::app::FrontEnd front_end(
      argc, argv, headless || options.multi_once || options.learn_ports || options.repair(), !options.switches.empty());
  burnbox::ui::Prompter& prompter = front_end.prompter();
  if (options.multi_once || options.learn_ports) return run_station_command(options, prompter, signals);
  if (options.repair()) return run_repair(options, signals);
  if (options.json) print_jobs_as_json();
  burnbox::single::App app(options.switches,
                           {.run_multi = [&] { return run_multi_window(options, prompter, signals, front_end); },
                            .run_single =
                                [&](const burnbox::single::CommandLineState& state) {
                                  return run_single_window(options, state, prompter, signals, front_end);
                                }},
                           prompter);
  burnbox::timeline::JobTimeline run;
  run.start(burnbox::timeline::Phase::kPreparation);
  burnbox::timeline::ThreadTimeline timed(&run);
  // The process exit status keeps the low eight bits of the window's code.
  const int code = app.run();
  run.stop();
  return options.json ? print_exit_as_json(code, run) : code;
}
