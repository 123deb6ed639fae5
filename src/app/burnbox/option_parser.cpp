/*
 * Turns the argument list, plus the BURNBOX_BENCH environment variable, into one ParsedCommandLine
 * that carries either usable options or the first error found. A single pass sorts each argument
 * into a help or version word, a switch kept as text for the window, or a "--" option whose value
 * may follow "=" or be the next argument. The position i_ is shared state: code that consumes a
 * following argument advances it, so the main loop does not see that argument again. Only when the
 * pass ends without an error are the options checked against each other, since those rules depend
 * on the whole line and not on argument order. After an error the options may be half filled, so
 * the error has to be looked at first.
 */
#include "app/burnbox/option_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "history/history_store.h"

namespace burnbox::app {
namespace {

constexpr int kMaxLearnedPorts = 8;

// What a terminal user types for help and version out of habit; none of
// them is a switch of the unattended window.
constexpr std::array<std::string_view, 3> kHelpWords{"-h", "-help", "/?"};
constexpr std::string_view kVersionWord = "-V";

// The switches that take a value; only the repair commands look at -HWID.
constexpr std::array<std::string_view, 4> kHwidNames{"HWID", "hwid", "Hwid", "HwId"};

// Good for one run() only, because run() moves the result out.
class Parser {
 public:
  Parser(int argc, char** argv) : argc_(argc), argv_(argv) {}

  ParsedCommandLine run() {
    // Read before the arguments so that a --bench on the command line overwrites it. An empty
    // variable counts as not set.
    if (const char* bench = std::getenv("BURNBOX_BENCH"); bench != nullptr && *bench != '\0') {
      result_.options.bench = bench;
    }
    for (i_ = 1; i_ < argc_ && result_.error.empty(); ++i_) take(argv_[i_]);
    if (result_.error.empty()) check_combination();
    // The result is a member, so without the move it would be copied.
    return std::move(result_);
  }

 private:
  void take(std::string_view arg) {
    ToolOptions& o = result_.options;
    // Must come before the "--" test: "-h" would otherwise be kept as a window switch and "--help"
    // refused as unknown.
    if (is_help_word(arg)) {
      o.help = true;
      return;
    }
    if (arg == kVersionWord) {
      o.version = true;
      return;
    }
    // Bare words land here too, such as the value after -HWID. Their order is kept because
    // switch_beside_hwid pairs a name with the argument behind it.
    if (!arg.starts_with("--")) {
      o.switches.emplace_back(arg);
      return;
    }
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    // Only the first "=" splits, so "--home=a=b" gives the name "--home" and the value "a=b".
    if (size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      inline_value = std::string(arg.substr(equals + 1));
    }
    take_option(name, inline_value);
  }

  static bool is_help_word(std::string_view arg) {
    if (arg == "--help") return true;
    for (std::string_view word : kHelpWords) {
      if (arg == word) return true;
    }
    return false;
  }

  void take_option(std::string_view name, const std::optional<std::string>& inline_value) {
    ToolOptions& o = result_.options;
    auto flag = [&](bool& target) {
      // Even an empty value is refused: "--list=" fails just as "--list=1" does.
      if (inline_value) return fail(std::string(name) + " takes no value");
      target = true;
    };
    if (name == "--version") return flag(o.version);
    if (name == "--list") return flag(o.list);
    if (name == "--json") return flag(o.json);
    if (name == "--history") return flag(o.history);
    if (name == "--summary") return flag(o.history_options.summary);
    if (name == "--multi-once") return flag(o.multi_once);
    if (name == "--line") return flag(o.history_options.line);
    if (name == "--line-init") return flag(o.line_init);
    if (name == "--line-import") return flag(o.line_import);
    if (name == "--erase") return flag(o.erase);
    if (name == "--learn-ports") return learn_ports(inline_value);
    std::optional<std::string> value = inline_value ? inline_value : next_value();
    // Tested before the missing value, so a mistyped option is reported as unknown and not as
    // lacking a value. next_value may already have stepped past an argument, which no longer
    // matters as the error ends the loop.
    if (!known_valued(name)) return fail("unknown option " + std::string(name));
    if (!value || value->empty()) return fail(std::string(name) + " needs a value");
    valued(name, *value);
  }

  static bool known_valued(std::string_view name) {
    // Keep in step with valued(): a name found only here would be accepted and ignored, and one
    // found only there would be refused as unknown.
    for (std::string_view known : {"--home", "--bench", "--inspect", "--serial", "--since", "--until", "--result",
                                   "--limit", "--last", "--by", "--station", "--dump", "--verify", "--port"}) {
      if (name == known) return true;
    }
    return false;
  }

  // The next argument as the option's value; an option of the tool is none.
  std::optional<std::string> next_value() {
    // Only "--" stops it, so "--limit -5" takes "-5" and fails later as a count. A value that
    // itself begins with "--" has to be given with "=".
    if (i_ + 1 >= argc_ || std::string_view(argv_[i_ + 1]).starts_with("--")) return std::nullopt;
    return std::string(argv_[++i_]);
  }

  void valued(std::string_view name, const std::string& value) {
    ToolOptions& o = result_.options;
    if (name == "--home") {
      o.home = value;
    } else if (name == "--bench") {
      o.bench = value;
    } else if (name == "--inspect") {
      o.inspect = value;
    } else if (name == "--serial") {
      o.history_options.filter.serial = value;
    } else if (name == "--since" || name == "--until") {
      if (!history::valid_time_bound(value)) {
        return fail(std::string(name) + " " + value +
                    ": not a date or time (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC, a day of the calendar)");
      }
      (name == "--since" ? o.history_options.filter.since : o.history_options.filter.until) = value;
    } else if (name == "--limit" || name == "--last") {
      std::optional<int64_t> count = record_count(value);
      if (!count) return fail(std::string(name) + " " + value + ": say how many records (1 or more)");
      (name == "--limit" ? o.history_options.filter.limit : o.history_options.filter.last) = count;
    } else if (name == "--by") {
      if (value != "day" && value != "image" && value != "port")
        return fail("--by " + value + ": say day, image or port");
      o.history_options.summary_by = value;
    } else if (name == "--station") {
      o.history_options.station = value;
    } else if (name == "--result") {
      if (value != "pass" && value != "fail") return fail("--result " + value + ": say pass or fail");
      o.history_options.filter.passed = value == "pass";
    } else if (name == "--dump") {
      o.dump_file = value;
    } else if (name == "--verify") {
      o.verify_file = value;
    } else if (name == "--port") {
      port_choice(value);
    }
  }

  static std::optional<int64_t> record_count(const std::string& text) {
    // Digits only, so no sign or space gets through, and at most 12 of them, which keeps stoll
    // from overflowing and throwing.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const int64_t count = std::stoll(text);
    return count > 0 ? std::optional<int64_t>(count) : std::nullopt;
  }

  // --learn-ports [N]: N is optional, but a value that follows must be a
  // count of ports.
  void learn_ports(const std::optional<std::string>& inline_value) {
    ToolOptions& o = result_.options;
    o.learn_ports = true;
    std::optional<std::string> value = inline_value;
    // Whatever follows without "--" is taken as the count, so "--learn-ports -HWID" fails instead
    // of leaving -HWID as a switch.
    if (!value && i_ + 1 < argc_ && !std::string_view(argv_[i_ + 1]).starts_with("--")) value = argv_[++i_];
    if (!value) return;
    std::optional<int> count = number(*value);
    if (!count || *count < 1 || *count > kMaxLearnedPorts) {
      return fail("--learn-ports " + *value + ": give a number of ports from 1 to " + std::to_string(kMaxLearnedPorts));
    }
    o.port_count = count;
  }

  void port_choice(const std::string& value) {
    // The last colon separates, so a hub name may hold colons itself: "a:b:2" is hub "a:b", port
    // 2.
    const size_t colon = value.rfind(':');
    std::optional<int> port = colon == std::string::npos ? std::nullopt : number(value.substr(colon + 1));
    if (!port || colon == 0 || *port < 1) return fail("--port " + value + ": say HUB:PORT, e.g. hub1:2");
    result_.options.port = PortChoice{.hub = value.substr(0, colon), .port = *port};
  }

  static std::optional<int> number(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "3x" stops early and is refused, as are empty text and a
    // number too large for int. "-3" does parse, so callers check the lower bound.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }

  static bool is_hwid_name(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
    return std::find(kHwidNames.begin(), kHwidNames.end(), std::string_view(arg).substr(1)) != kHwidNames.end();
  }

  // The first switch that is not -HWID or its value; null when none.
  const std::string* switch_beside_hwid() const {
    const std::vector<std::string>& s = result_.options.switches;
    for (size_t i = 0; i < s.size(); ++i) {
      if (!is_hwid_name(s[i])) return &s[i];
      // With "-HWID 2 -x" the "2" is skipped as the value and "-x" is returned. With "-HWID -x"
      // nothing is skipped, and "-x" is returned as well.
      if (i + 1 < s.size() && !s[i + 1].starts_with('-')) ++i;
    }
    return nullptr;
  }

  bool hwid_given() const {
    return std::any_of(result_.options.switches.begin(), result_.options.switches.end(), is_hwid_name);
  }

  // One command of the tool at a time; the switches of the window go with
  // none of them, except -HWID, which picks the camera of a repair command.
  void check_combination() {
    const ToolOptions& o = result_.options;
    // Help and version win over any clash of options, but not over an error from the pass itself.
    if (o.help || o.version) return;
    std::vector<std::string> commands;
    if (o.list) commands.emplace_back("--list");
    if (o.inspect) commands.emplace_back("--inspect");
    if (o.history) commands.emplace_back("--history");
    if (o.multi_once) commands.emplace_back("--multi-once");
    if (o.learn_ports) commands.emplace_back("--learn-ports");
    if (o.line_init) commands.emplace_back("--line-init");
    if (o.line_import) commands.emplace_back("--line-import");
    if (o.dump_file) commands.emplace_back("--dump");
    if (o.erase) commands.emplace_back("--erase");
    if (o.verify_file) commands.emplace_back("--verify");
    // The names follow the order of the tests above, not that of the command line: "--erase
    // --list" is reported as "--list and --erase".
    if (commands.size() > 1) return fail(commands[0] + " and " + commands[1] + " cannot be combined");
    const HistoryOptions& h = o.history_options;
    const history::HistoryFilter& f = h.filter;
    if (!o.history && (h.summary || f.serial || f.since || f.until || f.passed || f.limit || f.last || h.summary_by)) {
      return fail("--summary, --by, --serial, --since, --until, --result, --limit and --last go with --history");
    }
    if (f.limit && f.last) return fail("give either --limit or --last, not both");
    if (h.summary && (f.limit || f.last)) return fail("--limit and --last list records; --summary counts them all");
    if (h.summary_by && !h.summary) return fail("--by goes with --summary");
    if (h.line && !o.history) return fail("--line goes with --history");
    // --history needs no test here, since --line without it has already failed.
    if (h.station && (!h.line || h.summary)) return fail("--station goes with --history --line, without --summary");
    if (h.line && h.summary_by)
      return fail("--summary --line counts per day, image, station and port at once: no --by");
    if (o.port && !o.repair()) return fail("--port goes with --dump, --erase or --verify");
    if (commands.empty()) return;
    if (o.repair()) {
      if (o.port && hwid_given()) return fail("give either -HWID or --port, not both");
      if (const std::string* other = switch_beside_hwid()) {
        return fail(commands[0] + " does not take the switch " + *other);
      }
      return;
    }
    // Here -HWID is refused like any other switch, because only the repair commands use it.
    if (!o.switches.empty()) return fail(commands[0] + " does not take the switch " + o.switches[0]);
  }

  void fail(std::string message) {
    // Keeps the first message, so a later failure cannot hide the original cause.
    if (result_.error.empty()) result_.error = std::move(message);
  }

  int argc_;
  char** argv_;
  int i_ = 1;
  ParsedCommandLine result_;
};

}  // namespace

ParsedCommandLine parse_command_line(int argc, char** argv) { return Parser(argc, argv).run(); }

}  // namespace burnbox::app
