/*
 * Carries out the verbs that create, change and inspect a virtual bench on disk. run_sim_cli picks
 * a verb function, which parses its options, loads the description, edits it in memory and writes
 * it back whole. Problems travel as thrown Failure values up to run_sim_cli, which prints them and
 * returns their exit code. Verbs that edit an existing bench go through Bench::load_for_change and
 * so hold the edit lock until they finish; show and read only load. Flash files are written before
 * the description that names them and deleted after the one that drops them.
 */
#include "app/burnbox-sim/sim_cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "base/text.h"
#include "sim/bench_description.h"
#include "sim/bench_files.h"
#include "sim/boot_image.h"
#include "sim/chip_profile.h"
#include "sim/chip_registers.h"

namespace burnbox::app {

namespace fs = std::filesystem;

// The defaults and ranges quoted here are written out again in the verb functions, for example 8
// ports, flash type 137 and 128K, so a change to one needs the other. usb, ks-serve and --version
// are listed although run_sim_cli does not handle them.
const char* const kSimUsage =
    "Usage: burnbox-sim VERB DIR [options]\n"
    "Manages a virtual bench: a folder holding a description of hubs, ports and the\n"
    "simulated cameras plugged into them (bench.txt), and one flash file per camera.\n"
    "Every verb also works while a burnbox process drives the bench; cameras plugged\n"
    "or unplugged then reach it as arrival and removal events.\n"
    "\n"
    "Verbs:\n"
    "  new DIR [--ports N]\n"
    "      Makes an empty bench with one hub, hub1, of N ports (default 8).\n"
    "  hub DIR NAME [--ports N]\n"
    "      Adds another hub (on the next free port of the root hub).\n"
    "  plug DIR --port N [options]\n"
    "      Plugs a camera into a free port. Options:\n"
    "        --hub NAME            the hub (default: the first one)\n"
    "        --family X            a typical chip of family X ('f' to 'o') with its variant\n"
    "                              registers (family 'l': 0x20D0=0x10)\n"
    "        --chip 0xNN           the chip identity (register 0x20FF); overrides --family\n"
    "        --reg 0xADDR=0xVV     a register's power-on value (repeatable), e.g. 0x20D9=0x80\n"
    "                              (two-stage layout), 0x2051=0x40 (two flash banks),\n"
    "                              0x041B=0x0D with 0x04D2=0x08 (family 'o' signature)\n"
    "        --fwpo                the firmware protection signature \"FWPO\" at 0x0700\n"
    "        --flash-type N        a part of the flash type table (121 to 179), or 254/255\n"
    "                              for the 16-bit/8-bit parallel part (default 137)\n"
    "        --flash JJTTCC        a serial part answering 0x9F with these three bytes\n"
    "                              (a table part when the table lists that answer)\n"
    "        --flash-size N        size of such a part (bytes, or 64K, 1M; default 128K)\n"
    "        --flash-class C       its command class: 0, 1 (word programming), 2 (0xD7\n"
    "                              sector erase), 6 (32-byte pages); default 0\n"
    "        --protection 0xNN     status register protection bits at plug time\n"
    "        --time-factor N       every transfer takes N times its device time (1 to\n"
    "                              100000): a slow camera whose phases can be watched\n"
    "        --image FILE          the flash holds FILE from address 0 (blank otherwise)\n"
    "        --block 1024|4096     length of selector 15 (default 1024)\n"
    "        --size SEL=N          another length for a control (repeatable); 0 removes\n"
    "                              it; e.g. 17=4 (family 'o' probe), 23=4096\n"
    "        --transport ks|tunnel|both\n"
    "                              kernel streaming with topology (default), only the\n"
    "                              maker driver's tunnel, or both\n"
    "        --xu primary|alternate|none\n"
    "                              the extension unit's property set; none: a unit of\n"
    "                              another vendor that fails validation\n"
    "        --interfaces 0|0,2    0,2: a second video function on interface 2 is listed\n"
    "        --virtual             a software camera: its device path is not a USB path\n"
    "        --setup-class image|camera\n"
    "                              the setup class listing its device node (default image)\n"
    "        --trace FILE          log every extension-unit transfer of this camera\n"
    "  unplug DIR --port N [--hub NAME]\n"
    "      Unplugs a camera; its flash file is deleted (read it first to keep it).\n"
    "  show DIR\n"
    "      One line per camera: hub, port, vid:pid, bcdDevice, the three strings,\n"
    "      chip identity, flash ID and boot state (image, boot-code, loader,\n"
    "      restarting, off, virtual), as the camera enumerates now.\n"
    "  read DIR --port N [--hub NAME] --out FILE\n"
    "      Copies the camera's whole flash to FILE.\n"
    "  fault DIR --port N [--hub NAME] FAULTS\n"
    "      Replaces the camera's faults. Transfers are counted from the moment the\n"
    "      faults are armed (when burnbox opens the bench, or at once when it runs).\n"
    "        --fail-transfer K     transfer K fails ...\n"
    "        --status 0xS          ... with this status (default 0x8007001F)\n"
    "        --count C             ... and the C - 1 transfers after it too\n"
    "        --selector S          count only transfers on selector S\n"
    "        --drop-at K           power loss at transfer K: the camera leaves the bus and\n"
    "                              stays off; the flash keeps what was written\n"
    "        --off-after-restart   the camera leaves the bus at its first restart after its\n"
    "                              flash was programmed (the end of a burn) and stays off\n"
    "        --stuck-busy          the flash's busy bit never clears\n"
    "        --bad-checksum        the loader answers a wrong checksum\n"
    "        --not-ready N         the next N transfers answer \"not ready\" (0x80070015)\n"
    "        --clear               no faults (brings a camera that lost power back)\n"
    "  usb DIR [--log FILE] -- COMMAND [ARGS...]\n"
    "      Runs COMMAND with the bench's cameras on an emulated Linux USB bus (sysfs,\n"
    "      usbfs nodes, uevents), so that burnbox without --bench drives them through\n"
    "      its Linux backend: burnbox-sim usb DIR -- burnbox --list. Restarts, plug,\n"
    "      unplug and faults while it runs reach it as on real hardware. Ends with\n"
    "      COMMAND's exit status. --log FILE: a line per device change, driver\n"
    "      change and control request.\n"
    "  ks-serve DIR [--port N] [--port-file FILE]\n"
    "      Answers, on 127.0.0.1 (port N, or a free one written to FILE), the\n"
    "      capture-filter requests of emulated filters in other processes: the\n"
    "      Windows build's cameras under wine (scripts/windows-run.sh DIR -- ...).\n"
    "      Peers must give the token in BURNBOX_KS_TOKEN. Runs until SIGINT or SIGTERM.\n"
    "\n"
    "Environment: BURNBOX_BENCH_TRACE=FILE logs the transfers of every camera;\n"
    "BURNBOX_TIME_SCALE shortens every device time.\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

namespace {

// `code` is the exit status: 2 for a wrong command line, which also earns the hint at --help, and
// 1 when the bench or a file is the trouble.
struct Failure {
  int code;
  std::string message;
};

// Options of one verb: each known name, and whether it takes a value.
struct OptionRules {
  std::map<std::string, bool> takes_value;
  // These names must be in takes_value as well, because an option is looked up there first and
  // refused when it is absent.
  std::set<std::string> repeatable;
};

class Options {
 public:
  // A flag is stored with an empty value, so has() works for flags and valued options alike. A
  // multimap keeps equal keys in the order they were inserted, so all() returns a repeated option
  // in command-line order.
  std::multimap<std::string, std::string> values;
  std::vector<std::string> positional;

  bool has(const std::string& name) const { return values.count(name) > 0; }
  std::optional<std::string> get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> out;
    auto range = values.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
  }
};

Options parse_options(const std::string& verb, const std::vector<std::string>& args, const OptionRules& rules) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a leading "--" makes an option; a word such as "-x" counts as positional and is left to
    // the verb's own count check.
    if (a.rfind("--", 0) != 0) {
      o.positional.push_back(a);
      continue;
    }
    auto known = rules.takes_value.find(a);
    if (known == rules.takes_value.end()) throw Failure{2, "burnbox-sim " + verb + ": unknown option " + a};
    if (o.has(a) && !rules.repeatable.count(a)) throw Failure{2, "burnbox-sim " + verb + ": " + a + " is given twice"};
    if (!known->second) {
      o.values.emplace(a, "");
      continue;
    }
    if (i + 1 >= args.size()) throw Failure{2, "burnbox-sim " + verb + ": " + a + " needs a value"};
    // The next word is taken whatever it looks like, so a value may itself begin with "--".
    o.values.emplace(a, args[++i]);
  }
  return o;
}

// The option must be present, since its value is read without a check; callers test has() first.
// Both bounds are inclusive, so a port of 1 to 255 accepts 255 and refuses 0.
uint64_t number_option(const Options& o, const std::string& name, uint64_t min, uint64_t max) {
  std::string text = *o.get(name);
  auto n = sim::parse_number(text);
  if (!n || *n < min || *n > max) {
    throw Failure{2,
                  name + ": '" + text + "' is not a number from " + std::to_string(min) + " to " + std::to_string(max)};
  }
  return *n;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{1, file.string() + ": cannot read"};
  std::stringstream s;
  // Read through a binary stream, so the bytes come back unchanged, including NULs and line ends
  // in a flash image.
  s << in.rdbuf();
  return s.str();
}

// Ties the edit lock to the object's lifetime: a verb that changes the bench must keep its Bench
// alive until save() has returned. A Failure thrown in between releases the lock as the object
// goes.
class Bench {
 public:
  explicit Bench(fs::path dir) : dir_(std::move(dir)) {}

  // Loads the bench for a change; holds the edit lock until saved or gone.
  sim::BenchDescription load_for_change() {
    std::string error;
    if (!fs::is_directory(dir_)) throw Failure{1, dir_.string() + ": no such bench folder"};
    // Taken before the description is read. Were it taken afterwards, another command could save
    // in between, and this one would then overwrite that change with its older copy.
    edit_lock_ = sim::FileLock::take(dir_ / sim::kEditLockFile, true, error);
    if (!edit_lock_) throw Failure{1, error};
    return load();
  }
  // Takes no lock itself, so a description loaded this way is for looking at and should not be
  // saved back.
  sim::BenchDescription load() {
    std::string error;
    std::optional<sim::BenchDescription> bench = sim::load_bench(dir_, error);
    if (!bench) throw Failure{1, error};
    return *bench;
  }
  void save(const sim::BenchDescription& bench) {
    std::string error;
    // Replaced in one step, so a process reading the bench at that moment finds the old
    // description or the new one, not a part of one.
    if (!sim::write_file_atomically(dir_ / sim::kDescriptionFile, sim::format_bench_description(bench), error)) {
      throw Failure{1, error};
    }
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::unique_ptr<sim::FileLock> edit_lock_;
};

// Without --hub this is the first hub of the description. The result refers into `bench`, so
// adding a hub afterwards may leave it dangling.
const sim::HubConfig& pick_hub(const sim::BenchDescription& bench, const Options& o) {
  if (bench.hubs.empty()) throw Failure{1, "the bench has no hub"};
  std::string name = o.get("--hub").value_or(bench.hubs.front().name);
  const sim::HubConfig* hub = bench.hub(name);
  if (hub == nullptr) throw Failure{1, "the bench has no hub named " + name};
  return *hub;
}

// Returns the entry inside `bench` and not a copy: verb_fault changes the camera through it and
// then saves the bench. It stops being valid once the camera list is altered.
sim::CameraConfig& pick_camera(sim::BenchDescription& bench, const Options& o) {
  const sim::HubConfig& hub = pick_hub(bench, o);
  if (!o.has("--port")) throw Failure{2, "--port is needed"};
  uint32_t port = static_cast<uint32_t>(number_option(o, "--port", 1, 255));
  sim::CameraConfig* c = bench.camera_at(hub.name, port);
  if (c == nullptr) throw Failure{1, "no camera on " + hub.name + " port " + std::to_string(port)};
  return *c;
}

std::string dir_argument(const Options& o, const std::string& verb, size_t extra = 0) {
  // `extra` is the number of words expected after DIR, 1 for the hub verb's NAME. Too many words
  // are refused as well as too few.
  if (o.positional.size() != 1 + extra)
    throw Failure{2, "burnbox-sim " + verb + ": expected DIR" + (extra ? " NAME" : "")};
  return o.positional[0];
}

int verb_new(const std::vector<std::string>& args, std::ostream& out) {
  Options o = parse_options("new", args, {{{"--ports", true}}, {}});
  fs::path dir = dir_argument(o, "new");
  uint32_t ports = o.has("--ports") ? static_cast<uint32_t>(number_option(o, "--ports", 1, 255)) : 8;
  std::error_code ec;
  // The error code is not consulted; the directory test after it decides, and so a folder that
  // already exists is accepted too.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) throw Failure{1, dir.string() + ": cannot make the folder"};
  // A second `new` would otherwise replace the description and leave the flash files of its
  // cameras without an owner.
  if (fs::exists(dir / sim::kDescriptionFile))
    throw Failure{1, (dir / sim::kDescriptionFile).string() + ": a bench is already here"};
  sim::BenchDescription bench;
  bench.hubs.push_back(sim::HubConfig{.name = "hub1", .root_port = 1, .ports = ports, .description_line = 0});
  Bench(dir).save(bench);
  out << "new bench " << dir.string() << ": hub1 with " << ports << " ports\n";
  return 0;
}

int verb_hub(const std::vector<std::string>& args, std::ostream& out) {
  Options o = parse_options("hub", args, {{{"--ports", true}}, {}});
  dir_argument(o, "hub", 1);
  Bench b(o.positional[0]);
  sim::BenchDescription bench = b.load_for_change();
  std::string name = o.positional[1];
  // verb_plug builds flash file names from the hub's name, so a slash or a dot-dot in it would
  // lead out of the bench folder. The cast is needed because isalnum is undefined for negative
  // char values.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      })) {
    throw Failure{2, "a hub name holds letters, digits, '-' and '_' only"};
  }
  if (bench.hub(name) != nullptr) throw Failure{1, "the bench already has a hub named " + name};
  // Finds the lowest root port not in use: with hubs on 1 and 3, the new one gets 2. The scan
  // starts again over all hubs for each candidate, so their order does not matter.
  uint32_t root_port = 1;
  while (std::any_of(bench.hubs.begin(), bench.hubs.end(),
                     [&](const sim::HubConfig& h) { return h.root_port == root_port; })) {
    ++root_port;
  }
  uint32_t ports = o.has("--ports") ? static_cast<uint32_t>(number_option(o, "--ports", 1, 255)) : 8;
  bench.hubs.push_back(sim::HubConfig{.name = name, .root_port = root_port, .ports = ports, .description_line = 0});
  b.save(bench);
  out << "hub " << name << " with " << ports << " ports\n";
  return 0;
}

void set_chip(sim::CameraConfig& c, const Options& o) {
  // The family comes first because it assigns the whole register list. Applied later, it would
  // wipe out what --reg and --fwpo add.
  if (auto family = o.get("--family")) {
    if (family->size() != 1 || !sim::family_from_text((*family)[0]))
      throw Failure{2, "--family is a letter from f to o"};
    const sim::ChipProfile& p = sim::chip_profile((*family)[0]);
    c.chip = p.chip;
    c.registers.assign(p.registers.begin(), p.registers.end());
  }
  // Replaces only the identity byte. With both options given, the variant registers of the family
  // stay, so `--family l --chip 0xNN` keeps 0x20D0=0x10.
  if (o.has("--chip")) c.chip = static_cast<uint8_t>(number_option(o, "--chip", 0, 0xFF));
  if (!o.has("--family") && !o.has("--chip")) throw Failure{2, "give the camera a --chip or a --family"};
  for (const std::string& text : o.all("--reg")) {
    auto r = sim::parse_register(text);
    if (!r) throw Failure{2, "--reg takes 0xADDR=0xVV, not '" + text + "'"};
    c.registers.push_back(*r);
  }
  if (o.has("--fwpo")) {
    const char* mark = "FWPO";
    // One letter per register at consecutive addresses: with the signature at 0x0700, 'F' goes
    // there and 'O' to 0x0703.
    for (uint16_t i = 0; i < 4; ++i)
      c.registers.push_back({static_cast<uint16_t>(sim::reg::kFirmwareSignature + i), static_cast<uint8_t>(mark[i])});
  }
}

// Chooses the flash part in one of two ways: by ID bytes, with a size and command class to go with
// them, or by number from the type table. The combinations are checked first, because a size or
// class without --flash would otherwise be ignored silently.
void set_flash(sim::CameraConfig& c, const Options& o) {
  if (o.has("--flash") && o.has("--flash-type")) throw Failure{2, "give --flash or --flash-type, not both"};
  if ((o.has("--flash-size") || o.has("--flash-class")) && !o.has("--flash")) {
    throw Failure{2, "--flash-size and --flash-class go with --flash"};
  }
  if (auto id_text = o.get("--flash")) {
    auto id = sim::parse_flash_id(*id_text);
    if (!id) throw Failure{2, "--flash takes three ID bytes as six hexadecimal digits, e.g. C22011"};
    uint32_t size = 128 * 1024;
    if (auto s = o.get("--flash-size")) {
      auto n = sim::parse_size(*s);
      // The size has to be whole 4096-byte units: 64K is 65536 = 16 * 4096 and passes, 6000 leaves
      // a remainder of 1904 and is refused. The lower bound also rules out 0, which is a multiple
      // as well.
      if (!n || *n < 4096 || *n % 4096 != 0 || *n > 64u * 1024 * 1024) {
        throw Failure{2, "--flash-size is a multiple of 4096 up to 64M"};
      }
      size = *n;
    }
    uint8_t command_class = 0;
    if (o.has("--flash-class")) {
      // The range test keeps the number small enough for the cast; is_known_command_class then
      // rejects the gaps within 0 to 6.
      uint64_t n = number_option(o, "--flash-class", 0, 6);
      if (!sim::is_known_command_class(static_cast<int>(n))) throw Failure{2, "--flash-class is 0 to 6"};
      command_class = static_cast<uint8_t>(n);
    }
    c.part = sim::flash_part_by_id(*id, size, command_class);
    return;
  }
  // A number inside 0 to 255 need not be in the table, so the lookup can still fail and is checked
  // separately.
  int type = o.has("--flash-type") ? static_cast<int>(number_option(o, "--flash-type", 0, 255)) : 137;
  auto part = sim::flash_part_by_type(type);
  if (!part) throw Failure{2, "--flash-type " + std::to_string(type) + " is not in the flash type table"};
  c.part = *part;
}

// An option whose value is one of an enum's names, when given.
template <typename Table, typename Enum>
void named_option(const Options& o, const std::string& option, const Table& table, Enum& out) {
  auto v = o.get(option);
  if (!v) return;
  auto named = sim::enum_from_name(table, *v);
  if (!named) throw Failure{2, option + " is " + sim::enum_choices(table)};
  out = *named;
}

void set_shape(sim::CameraConfig& c, const Options& o) {
  if (auto v = o.get("--block")) {
    if (*v != "1024" && *v != "4096") throw Failure{2, "--block is 1024 or 4096"};
    // Only the two accepted texts get this far, so anything other than "1024" is "4096".
    c.block = *v == "1024" ? 1024 : 4096;
  }
  named_option(o, "--transport", sim::kTransportNames, c.transport);
  named_option(o, "--xu", sim::kXuKindNames, c.xu);
  if (auto v = o.get("--interfaces")) {
    if (*v != "0" && *v != "0,2") throw Failure{2, "--interfaces is 0 or 0,2"};
    c.second_function = *v == "0,2";
  }
  c.virtual_camera = o.has("--virtual");
  named_option(o, "--setup-class", sim::kSetupClassNames, c.setup_class);
  for (const std::string& text : o.all("--size")) {
    auto size = sim::parse_control_size(text);
    if (!size) throw Failure{2, "--size takes SEL=N, not '" + text + "'"};
    // A selector given twice keeps its last length, since the sizes are applied in command-line
    // order.
    c.sizes[size->selector] = size->length;
  }
  if (o.has("--protection")) c.protection = static_cast<uint8_t>(number_option(o, "--protection", 0, 0xFF));
  if (o.has("--time-factor")) c.time_factor = static_cast<uint32_t>(number_option(o, "--time-factor", 1, 100000));
  // Made absolute here, because the process that later drives the camera may run in another
  // folder, where a relative name would mean a different file.
  if (auto v = o.get("--trace")) c.trace = fs::absolute(*v).string();
}

// Builds the camera from the options alone, then takes the edit lock to find it a port. The flash
// file is written next and the description last, so the bench never lists a camera whose flash is
// missing.
int verb_plug(const std::vector<std::string>& args, std::ostream& out) {
  OptionRules rules{{{"--port", true},       {"--hub", true},         {"--family", true},      {"--chip", true},
                     {"--reg", true},        {"--fwpo", false},       {"--flash-type", true},  {"--flash", true},
                     {"--flash-size", true}, {"--flash-class", true}, {"--protection", true},  {"--image", true},
                     {"--block", true},      {"--size", true},        {"--transport", true},   {"--xu", true},
                     {"--interfaces", true}, {"--virtual", false},    {"--setup-class", true}, {"--trace", true},
                     {"--time-factor", true}},
                    {"--reg", "--size"}};
  Options o = parse_options("plug", args, rules);
  Bench b(dir_argument(o, "plug"));
  // Check the whole command line before the bench is touched.
  sim::CameraConfig c;
  set_chip(c, o);
  set_flash(c, o);
  set_shape(c, o);
  std::string image;
  if (auto file = o.get("--image")) {
    image = read_file(*file);
    // Compared with the part chosen by set_flash, which therefore has to run first. An image of
    // exactly the flash's size fits.
    if (image.size() > c.part.size) {
      throw Failure{1, *file + ": the image has " + std::to_string(image.size()) + " bytes, the flash only " +
                           std::to_string(c.part.size)};
    }
  }
  sim::BenchDescription bench = b.load_for_change();
  const sim::HubConfig& hub = pick_hub(bench, o);
  if (!o.has("--port")) throw Failure{2, "--port is needed"};
  c.hub = hub.name;
  c.port = static_cast<uint32_t>(number_option(o, "--port", 1, 255));
  if (c.port > hub.ports) throw Failure{1, "hub " + hub.name + " has " + std::to_string(hub.ports) + " ports"};
  if (bench.camera_at(hub.name, c.port) != nullptr) throw Failure{1, "port " + c.label() + " is taken"};
  // The counter is part of the description and is saved with it, so an ID is not handed out again
  // after its camera has been unplugged.
  c.id = bench.next_id++;
  c.flash_file = hub.name + "-port" + std::to_string(c.port) + ".bin";
  // A file of that name can remain from an earlier camera, as unplug ignores a failed deletion. It
  // is left alone and the ID is added: port 3 of hub1 with ID 7 then uses hub1-port3-7.bin.
  if (fs::exists(b.dir() / c.flash_file))
    c.flash_file = hub.name + "-port" + std::to_string(c.port) + "-" + std::to_string(c.id) + ".bin";

  // Erased flash reads as 0xFF, so whatever the image does not cover looks blank: a 64K image in a
  // 128K part leaves the upper 65536 bytes at 0xFF.
  std::string flash(c.part.size, '\xFF');
  std::copy(image.begin(), image.end(), flash.begin());
  std::string error;
  if (!sim::write_file_atomically(b.dir() / c.flash_file, flash, error)) throw Failure{1, error};
  bench.cameras.push_back(c);
  try {
    b.save(bench);
  } catch (const Failure&) {
    // Nothing refers to the new flash file if the description was not saved, so it is removed
    // before the failure goes on to the caller.
    fs::remove(b.dir() / c.flash_file);
    throw;
  }
  out << "plugged " << c.label() << ": chip " << format("0x%02X", c.chip) << ", family " << sim::camera_family(c)
      << ", flash " << sim::describe_flash_id(c.part) << " (" << c.part.size << " bytes)\n";
  return 0;
}

int verb_unplug(const std::vector<std::string>& args, std::ostream& out) {
  Options o = parse_options("unplug", args, {{{"--port", true}, {"--hub", true}}, {}});
  Bench b(dir_argument(o, "unplug"));
  sim::BenchDescription bench = b.load_for_change();
  sim::CameraConfig& c = pick_camera(bench, o);
  // A copy, because erasing moves the later cameras down and `c` would then refer to another
  // camera or past the end. The ID test and the file names below need the old values.
  sim::CameraConfig gone = c;
  bench.cameras.erase(std::remove_if(bench.cameras.begin(), bench.cameras.end(),
                                     [&](const sim::CameraConfig& x) { return x.id == gone.id; }),
                      bench.cameras.end());
  // Saved before anything is deleted: if this fails, the camera is still listed and its flash is
  // still there.
  b.save(bench);
  std::error_code ignored;
  fs::remove(b.dir() / gone.flash_file, ignored);
  fs::remove(b.dir() / (gone.flash_file + ".status"), ignored);
  out << "unplugged " << gone.label() << "\n";
  return 0;
}

// Escapes quotes and backslashes, so a string with spaces or quotes stays one field of the output
// line: a"b is shown as "a\"b".
std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') q.push_back('\\');
    q.push_back(ch);
  }
  return q + "\"";
}

// Works out what each camera would enumerate as by booting its flash contents in memory, and lets
// a state recorded by a running process take precedence. Nothing is written to the bench.
int verb_show(const std::vector<std::string>& args, std::ostream& out) {
  Options o = parse_options("show", args, {{}, {}});
  Bench b(dir_argument(o, "show"));
  sim::BenchDescription bench = b.load();
  std::map<uint32_t, std::string> live = sim::read_live_states(b.dir());
  std::vector<const sim::CameraConfig*> cameras;
  for (const sim::CameraConfig& c : bench.cameras) cameras.push_back(&c);
  // Orders by the hub's root port and then by the port on it, so the list does not depend on the
  // order in which cameras were plugged. It relies on each camera's hub being in the description.
  auto key = [&](const sim::CameraConfig* c) { return std::make_pair(bench.hub(c->hub)->root_port, c->port); };
  std::sort(cameras.begin(), cameras.end(), [&](auto* x, auto* y) { return key(x) < key(y); });
  for (const sim::CameraConfig* c : cameras) {
    std::string state = "virtual";
    sim::UsbIdentity id;
    // A virtual camera skips the boot, so its line shows a default UsbIdentity and the fixed state
    // "virtual".
    if (!c->virtual_camera) {
      std::string flash = read_file(b.dir() / c->flash_file);
      std::span<const uint8_t> cells(reinterpret_cast<const uint8_t*>(flash.data()), flash.size());
      const sim::ChipProfile& profile = sim::chip_profile(sim::camera_family(*c));
      // The settings come from the power-on values of this camera's own registers, so its --reg
      // options affect the result.
      const sim::BootSettings settings = sim::boot_settings_from(
          profile, [&](uint16_t address) { return sim::reg::power_on_value(c->registers, address); });
      auto it = live.find(c->id);
      // A camera recorded as being in its loader shows the loader's identity even when its flash
      // holds a bootable image, so the boot is directed there.
      sim::BootTarget target =
          it != live.end() && it->second == "loader" ? sim::BootTarget::kRomLoader : sim::BootTarget::kNormal;
      sim::BootResult boot = sim::boot_camera(profile, cells, target, settings);
      id = boot.identity;
      // The recorded state wins, because the simulated boot cannot know of a restart or a power
      // loss under way.
      state = it != live.end() ? it->second : std::string(sim::enum_name(sim::kBootStateNames, boot.state));
    }
    out << c->hub << " " << c->port << " " << format("%04x:%04x bcdDevice %04x", id.vid, id.pid, id.bcd);
    for (size_t i = 0; i < 3; ++i) out << " " << quoted(id.string_text(i));
    out << " chip " << format("0x%02X", c->chip) << " flash " << sim::describe_flash_id(c->part) << " " << state
        << "\n";
  }
  return 0;
}

int verb_read(const std::vector<std::string>& args, std::ostream& out) {
  Options o = parse_options("read", args, {{{"--port", true}, {"--hub", true}, {"--out", true}}, {}});
  Bench b(dir_argument(o, "read"));
  if (!o.has("--out")) throw Failure{2, "--out FILE is needed"};
  sim::BenchDescription bench = b.load();
  sim::CameraConfig& c = pick_camera(bench, o);
  // The flash is read completely before the output is opened, since opening truncates: a bad
  // camera file does not cost the user an existing output file.
  std::string flash = read_file(b.dir() / c.flash_file);
  std::ofstream file(*o.get("--out"), std::ios::binary | std::ios::trunc);
  file.write(flash.data(), static_cast<std::streamsize>(flash.size()));
  // Small writes sit in the stream's buffer, so a full disk may show only at the flush. Success is
  // not reported without it.
  if (!file.flush()) throw Failure{1, *o.get("--out") + ": cannot write"};
  out << "read " << flash.size() << " bytes of " << c.label() << " into " << *o.get("--out") << "\n";
  return 0;
}

// Builds a complete new fault plan from the options and puts it in place of the camera's old one.
// Faults set earlier are not merged in: each call has to name every fault that should apply.
int verb_fault(const std::vector<std::string>& args, std::ostream& out) {
  OptionRules rules{{{"--port", true},
                     {"--hub", true},
                     {"--fail-transfer", true},
                     {"--status", true},
                     {"--count", true},
                     {"--selector", true},
                     {"--drop-at", true},
                     {"--off-after-restart", false},
                     {"--stuck-busy", false},
                     {"--bad-checksum", false},
                     {"--not-ready", true},
                     {"--clear", false}},
                    {}};
  Options o = parse_options("fault", args, rules);
  Bench b(dir_argument(o, "fault"));
  sim::FaultPlan f;
  if (o.has("--fail-transfer")) f.fail_transfer = number_option(o, "--fail-transfer", 1, UINT32_MAX);
  if (o.has("--status")) f.fail_status = static_cast<Status>(number_option(o, "--status", 0, UINT32_MAX));
  if (o.has("--count")) f.fail_count = static_cast<uint32_t>(number_option(o, "--count", 1, 1000000));
  if (o.has("--selector")) f.fail_selector = static_cast<int>(number_option(o, "--selector", 0, 255));
  // These three only refine --fail-transfer. Alone they would have no effect, so they are refused
  // before the bench is loaded.
  if ((o.has("--status") || o.has("--count") || o.has("--selector")) && !o.has("--fail-transfer")) {
    throw Failure{2, "--status, --count and --selector go with --fail-transfer"};
  }
  if (o.has("--drop-at")) f.drop_at = number_option(o, "--drop-at", 1, UINT32_MAX);
  f.off_after_restart = o.has("--off-after-restart");
  f.stuck_busy = o.has("--stuck-busy");
  f.bad_checksum = o.has("--bad-checksum");
  if (o.has("--not-ready")) f.not_ready = static_cast<uint32_t>(number_option(o, "--not-ready", 1, 1000000));
  // Refuses both bad cases at once. With --clear and a fault both sides are true; with neither
  // both are false. Only exactly one of them makes the sides differ.
  if (o.has("--clear") == f.any()) throw Failure{2, "give some faults, or --clear alone"};

  sim::BenchDescription bench = b.load_for_change();
  sim::CameraConfig& c = pick_camera(bench, o);
  // Counts up from the old plan, so that even the same faults given again differ from it, and so
  // does a --clear.
  f.serial = c.faults.serial + 1;
  c.faults = f;
  b.save(bench);
  out << (f.any() ? "faults set on " : "faults cleared on ") << c.label() << "\n";
  return 0;
}

}  // namespace

// Returns 0 for success or help, otherwise 2 for a wrong command line and 1 for other failures.
// Results go to `out` and complaints to `err`, so the output of show can be piped on without
// messages in it.
int run_sim_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Searched among all the words, so `plug --help` prints the usage and does not stop at an
  // unknown option.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    out << kSimUsage;
    return 0;
  }
  if (args.empty()) {
    err << kSimUsage;
    return 2;
  }
  const std::string& verb = args[0];
  // The verb functions get the words after the verb, so their first positional word is DIR.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (verb == "new") return verb_new(rest, out);
    if (verb == "hub") return verb_hub(rest, out);
    if (verb == "plug") return verb_plug(rest, out);
    if (verb == "unplug") return verb_unplug(rest, out);
    if (verb == "show") return verb_show(rest, out);
    if (verb == "read") return verb_read(rest, out);
    if (verb == "fault") return verb_fault(rest, out);
    err << "burnbox-sim: unknown verb '" << verb << "' (see burnbox-sim --help)\n";
    return 2;
  } catch (const Failure& f) {
    err << "burnbox-sim " << verb << ": " << f.message << "\n";
    if (f.code == 2) err << "(see burnbox-sim --help)\n";
    return f.code;
  } catch (const std::exception& e) {
    // Catches what the standard library throws, such as a filesystem error from the calls made
    // without an error code, so that it ends in a message and status 1.
    err << "burnbox-sim " << verb << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace burnbox::app
