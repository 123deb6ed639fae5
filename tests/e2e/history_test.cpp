#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/station.h"
#include "history/burn_record.h"
#include "history/history_store.h"

// The station's burn history through the executable: what a line supervisor
// and the line's scripts read after burns, a run killed in the middle of a
// burn, a rule file rolled back, and the JSON of each command against its
// documented schema.
namespace burnbox::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Wraps text in single quotes for the shell, so that spaces and dollar signs lose their meaning. A
// single quote inside has to close the string, add an escaped quote and open it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The SHA-256 of a file as the system's own tool computes it.
std::string sha256_of(const fs::path& file) {
  std::string output;
  EXPECT_EQ(burnbox::testing::run_command("sha256sum " + quoted(file.string()), &output), 0) << output;
  // The tool prints the hash, spaces and the file name, so the text before the first space is the
  // hash.
  return output.substr(0, output.find(' '));
}

// Checks `value` against one entry of docs/json-schema.json: a type name
// ("string", "integer|null", ...), an object of keys, or a one-element array.
void expect_schema(const json& value, const json& schema, const std::string& path) {
  if (schema.is_string()) {
    const std::string kinds = schema.get<std::string>();
    std::istringstream alternatives(kinds);
    bool matched = false;
    // Splits the alternatives at the bar: "integer|null" is tried as integer and then as null, and
    // one match is enough. A number entry also accepts whole numbers, while an integer entry
    // refuses 1.5.
    for (std::string kind; std::getline(alternatives, kind, '|');) {
      matched |= (kind == "string" && value.is_string()) || (kind == "integer" && value.is_number_integer()) ||
                 (kind == "number" && value.is_number()) || (kind == "boolean" && value.is_boolean()) ||
                 (kind == "null" && value.is_null());
    }
    EXPECT_TRUE(matched) << path << " is " << value.dump() << ", not " << kinds;
  } else if (schema.is_array()) {
    ASSERT_TRUE(value.is_array()) << path << " is " << value.dump() << ", not an array";
    // One schema element serves for the whole array, and an empty array passes. The path grows on
    // the way down, so a failure names its place, such as burn.timeline[2].ms.
    for (size_t i = 0; i < value.size(); ++i) expect_schema(value[i], schema[0], path + "[" + std::to_string(i) + "]");
  } else {
    // Inside an object schema, "nullable" is a marker and not a field of the value, which is why
    // the loop below skips it.
    if (schema.value("nullable", false) && value.is_null()) return;
    ASSERT_TRUE(value.is_object()) << path << " is " << value.dump() << ", not an object";
    for (const auto& [key, kind] : schema.items()) {
      if (key == "nullable") continue;
      // Must come before the lookup below, since a const json object may not be indexed with a
      // missing key. The loop walks the schema, so keys the schema does not list pass unnoticed.
      ASSERT_TRUE(value.contains(key)) << path << " lacks \"" << key << "\": " << value.dump();
      expect_schema(value[key], kind, path + "." + key);
    }
  }
}

const json& documented_schema() {
  // Read once, at the first call, and kept until the program ends, so the returned reference stays
  // valid. If the file is missing or malformed, parse throws.
  static const json schema = [] {
    std::ifstream in(burnbox::testing::source_dir() / "docs" / "json-schema.json");
    return json::parse(in)["objects"];
  }();
  return schema;
}

// Every line is one object of a documented type that matches its schema;
// the objects, in order.
std::vector<json> checked_lines(const std::string& output) {
  std::vector<json> objects;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, a bad line yields a discarded value, so it is reported and the
    // lines after it are still checked. An empty line counts as bad too.
    json object = json::parse(line, nullptr, false);
    EXPECT_FALSE(object.is_discarded()) << "not JSON: " << line;
    if (object.is_discarded()) continue;
    const std::string type = object.value("type", "");
    EXPECT_TRUE(documented_schema().contains(type)) << "undocumented type: " << line;
    if (documented_schema().contains(type)) expect_schema(object, documented_schema()[type], type);
    // Objects of an undocumented type are kept as well, so the counts in the tests include them.
    objects.push_back(std::move(object));
  }
  return objects;
}

std::vector<json> of_type(const std::vector<json>& objects, const std::string& type) {
  std::vector<json> out;
  for (const json& object : objects) {
    if (object["type"] == type) out.push_back(object);
  }
  return out;
}

class History : public Station {
 protected:
  void serial_station(const std::string& extra = "") {
    sample_image("cam.bin");
    settings("[SETTING]\nBIN=cam.bin\n" + extra + "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
    rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  }

  // burnbox --bench BENCH ARGS... with its standard output apart from its
  // standard error, as a script reads it.
  int burnbox_stdout(const std::vector<std::string>& args, std::string& out, std::string* err = nullptr) {
    // A test that plugs in no camera may have no bench yet, and the command below names one.
    if (!fs::exists(env.bench() / "bench.txt")) sim("new");
    // The subshell changes to the home folder so that relative names such as cam.bin are found
    // there; if that fails, burnbox is not started.
    std::string command = "(cd " + quoted(env.home().string()) + " && " +
                          quoted((burnbox::testing::bin_dir() / "burnbox").string()) + " --bench " +
                          quoted(env.bench().string());
    for (const std::string& arg : args) command += " " + quoted(arg);
    const fs::path out_file = env.root() / "stdout.txt";
    const fs::path err_file = env.root() / "stderr.txt";
    // Standard input is empty, so a run that tries to read from it gets an end of file and does
    // not hang.
    command += " >" + quoted(out_file.string()) + " 2>" + quoted(err_file.string()) + " </dev/null)";
    const int code = burnbox::testing::run_command(command);
    out = burnbox::testing::TestEnv::read_file(out_file);
    if (err != nullptr) *err = burnbox::testing::TestEnv::read_file(err_file);
    return code;
  }

  // Asks for the history as JSON, with `more` as extra filters. The run must succeed and its lines
  // pass the schema check, so each call also tests the output format.
  std::vector<json> history_json(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--history", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    std::string out, err;
    EXPECT_EQ(burnbox_stdout(args, out, &err), 0) << err;
    return checked_lines(out);
  }

  // Only the camera on `port` is plugged in.
  void only_camera_on(int port, const std::string& family) {
    // The old camera goes before the new one comes, so a run without DownloadAll has a single
    // candidate.
    if (plugged_ != 0) sim("unplug", {"--port", std::to_string(plugged_)});
    plug(port, family);
    plugged_ = port;
  }

  static bool wait_for_output(Process& process, const std::string& text) {
    // Waits up to 30000 steps of 10 ms, about 300 seconds, and stops early when the process ends.
    for (int i = 0; i < 30000 && process.running(); ++i) {
      if (contains(process.output(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Looks once more, for text printed just before the process ended.
    return contains(process.output(), text);
  }

 private:
  // The port only_camera_on used last; 0 while it has plugged in none, as the tests count ports
  // from 1.
  int plugged_ = 0;
};

TEST_F(History, ShowsEachBurnedCameraWithItsSerialNumberAndImageHash) {
  plug(1, "k");
  plug(2, "i");
  serial_station("DownloadAll=1\n");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;

  std::string shown;
  ASSERT_EQ(burnbox({"--history"}, &shown), 0) << shown;
  const std::string hash = sha256_of(env.home() / "cam.bin");
  // 256 bits are 64 hex digits. An empty hash would make the search below match any "sha256 "
  // text.
  ASSERT_EQ(hash.size(), 64u);
  for (const char* serial : {"LINE-0007", "LINE-0008"}) {
    EXPECT_TRUE(contains(shown, std::string("serial   ") + serial + "\n")) << shown;
  }
  size_t hashes = 0;
  // Starts one character past the last match, so the same one is not counted twice. Both cameras
  // got the same image, hence two hits.
  for (size_t at = shown.find("sha256 " + hash); at != std::string::npos; at = shown.find("sha256 " + hash, at + 1)) {
    ++hashes;
  }
  EXPECT_EQ(hashes, 2u) << shown;

  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 2u);
  std::map<int, std::string> serial_by_port;
  for (const json& record : records) {
    EXPECT_EQ(record["result"], "pass");
    EXPECT_EQ(record["exit_code"], 0);
    EXPECT_EQ(record["source"], "command-line");
    EXPECT_EQ(record["image"]["sha256"], hash);
    EXPECT_EQ(record["rule_values"][0]["file"], "iSerialNumber.txt");
    // The serial number read back after the burn must be the one the rule file handed out.
    EXPECT_EQ(record["after"]["serial"], record["rule_values"][0]["value"]);
    serial_by_port[record["port"].get<int>()] = record["after"]["serial"].get<std::string>();
    // The timeline accounts for the job's whole duration.
    uint64_t phases = 0;
    for (const json& entry : record["timeline"]) phases += entry["ms"].get<uint64_t>();
    // Allows one millisecond per timeline entry for rounding, in both directions: with 5 entries
    // and a duration of 1000 ms, a sum from 995 to 1005 passes.
    EXPECT_LE(phases, record["duration_ms"].get<uint64_t>() + record["timeline"].size()) << record.dump();
    EXPECT_GE(phases + record["timeline"].size(), record["duration_ms"].get<uint64_t>()) << record.dump();
  }
  // The camera each serial number went to is the one that shows it now.
  for (const auto& [port, serial] : serial_by_port) {
    // The class name is needed because the local string `shown` hides the method.
    EXPECT_TRUE(contains(Station::shown(port), "\"" + serial + "\"")) << port << ": " << Station::shown(port);
  }
  EXPECT_EQ(history_json({"--serial", "LINE-0008"}).size(), 1u);
  EXPECT_EQ(history_json({"--result", "fail"}).size(), 0u);
  // The two dates lie on either side of any real burn, so one filter keeps both records and the
  // other keeps none.
  EXPECT_EQ(history_json({"--since", "2000-01-01"}).size(), 2u);
  EXPECT_EQ(history_json({"--since", "2999-01-01"}).size(), 0u);

  const std::vector<json> summary = history_json({"--summary"});
  const std::vector<json> days = of_type(summary, "yield_day");
  const std::vector<json> images = of_type(summary, "yield_image");
  // The summary groups the burns: both fall into one row for the day and one row for the image.
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0]["passed"], 2);
  EXPECT_EQ(days[0]["failed"], 0);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["sha256"], hash);
}

// A run killed in the middle of its burn loses its own record and nothing
// else; every serial number the finished runs issued is there once.
TEST_F(History, RunKilledMidBurnLeavesTheHistoryWhole) {
  serial_station();
  std::vector<std::string> issued;
  for (int port = 1; port <= 4; ++port) {
    only_camera_on(port, "k");
    if (port == 3) {
      // Real time, so that the kill lands inside the burn.
      ::setenv("BURNBOX_TIME_SCALE", "1", 1);
      std::unique_ptr<Process> run = start_burnbox({"-s", "cam.bin"});
      ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
      ASSERT_TRUE(wait_for_output(*run, "Start Download")) << run->output();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_TRUE(run->running()) << run->output();
      run->signal(SIGKILL);
      run->wait(60);
      continue;
    }
    std::string out, err;
    ASSERT_EQ(burnbox_stdout({"-s", "cam.bin", "--json"}, out, &err), 0) << err;
    const std::vector<json> burns = of_type(checked_lines(out), "burn");
    ASSERT_EQ(burns.size(), 1u) << out;
    issued.push_back(burns[0]["after"]["serial"].get<std::string>());
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((env.home() / "burn_history.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string integrity;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
      },
      &integrity, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(integrity, "ok");

  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 4u);
  std::map<std::string, int> seen;
  for (const json& record : records) {
    if (record["port"] == 3) continue;
    EXPECT_EQ(record["result"], "pass") << record.dump();
    EXPECT_FALSE(record["timeline"].empty()) << record.dump();
    ++seen[record["after"]["serial"].get<std::string>()];
  }
  for (const std::string& serial : issued) EXPECT_EQ(seen[serial], 1) << serial;
  // The killed run took LINE-0009 before it died: the rule file never hands
  // it out again, and its record, begun before the camera was written,
  // says the job never ended and which serial number it took.
  EXPECT_EQ(issued, (std::vector<std::string>{"LINE-0007", "LINE-0008", "LINE-0010"}));
  EXPECT_EQ(seen.count("LINE-0009"), 0u);
  const json& killed = records[2];
  EXPECT_EQ(killed["port"], 3) << killed.dump();
  EXPECT_EQ(killed["result"], "interrupted") << killed.dump();
  ASSERT_EQ(killed["rule_values"].size(), 1u) << killed.dump();
  EXPECT_EQ(killed["rule_values"][0]["value"], "LINE-0009");
  std::string shown;
  ASSERT_EQ(burnbox({"--history", "--result", "fail"}, &shown), 0) << shown;
  EXPECT_EQ(shown, "No burn recorded.\n");
  ASSERT_EQ(burnbox({"--history"}, &shown), 0) << shown;
  EXPECT_TRUE(contains(shown, " interrupted command-line\n")) << shown;
  const std::vector<json> days = of_type(history_json({"--summary"}), "yield_day");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0]["passed"], 3);
  EXPECT_EQ(days[0]["interrupted"], 1);
}

// A run killed after its rule file moved past the camera's serial and
// before its job's record is kept (here the record waits for a reader that
// holds the history) leaves that serial noted as spent; the next run takes
// the next serial.
TEST_F(History, RunKilledBeforeItsRecordIsKeptLeavesItsSerialNoted) {
  serial_station();
  only_camera_on(1, "k");
  std::string out, err;
  ASSERT_EQ(burnbox_stdout({"-s", "cam.bin"}, out, &err), 0) << err;
  ASSERT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0008\r\n");

  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open((env.home() / "burn_history.db").c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN EXCLUSIVE; SELECT count(*) FROM burns;", nullptr, nullptr, nullptr), SQLITE_OK);
  only_camera_on(2, "k");
  std::unique_ptr<Process> run = start_burnbox({"-s", "cam.bin"});
  bool advanced = false;
  for (int i = 0; i < 6000 && !advanced && run->running(); ++i) {
    advanced = home_file("iSerialNumber.txt") == "LINE-****\r\nLINE-0009\r\n";
    if (!advanced) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(advanced) << run->output();
  run->signal(SIGKILL);
  run->wait(60);
  ASSERT_EQ(sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(reader);

  // The kill came before the job's record: no record holds the serial.
  std::string listed;
  ASSERT_EQ(burnbox_stdout({"--history"}, listed, &err), 0) << err;
  EXPECT_FALSE(contains(listed, "LINE-0008")) << listed;
  const std::string spent = home_file("spent_values.txt");
  EXPECT_TRUE(contains(spent, " LINE-0008 spent from iSerialNumber.txt by process ")) << spent;
  only_camera_on(3, "k");
  ASSERT_EQ(burnbox_stdout({"-s", "cam.bin", "--json"}, out, &err), 0) << err;
  EXPECT_TRUE(contains(out, "\"serial\":\"LINE-0009\"")) << out;
}

// A run stopped by a signal in the middle of its burn finishes the job
// first, ends with 38 and leaves the job's record with its own verdict.
TEST_F(History, RunStoppedMidBurnRecordsItsJob) {
  serial_station();
  int port = 0;
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    only_camera_on(++port, "k");
    ::setenv("BURNBOX_TIME_SCALE", "1", 1);
    std::unique_ptr<Process> run = start_burnbox({"-s", "cam.bin"});
    ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
    ASSERT_TRUE(wait_for_output(*run, "Start Download")) << run->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(run->running()) << run->output();
    run->signal(signal_number);
    EXPECT_EQ(run->wait(120), 38) << run->output();
    const std::vector<json> records = history_json();
    ASSERT_EQ(records.size(), static_cast<size_t>(port));
    const json& stopped = records.back();
    EXPECT_EQ(stopped["port"], port) << stopped.dump();
    EXPECT_EQ(stopped["result"], "pass") << stopped.dump();
    EXPECT_EQ(stopped["exit_code"], 38) << stopped.dump();
    EXPECT_EQ(stopped["after"]["serial"], port == 1 ? "LINE-0007" : "LINE-0008") << stopped.dump();
    EXPECT_TRUE(contains(Station::shown(port), stopped["after"]["serial"].get<std::string>()));
  }
  EXPECT_EQ(history_json().size(), 2u);
}

TEST_F(History, RolledBackRuleFileWarnsOfTheReusedSerialNumber) {
  serial_station();
  only_camera_on(1, "k");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  // The first burn took LINE-0007, so this copy says that LINE-0008 is next.
  const std::string backup = home_file("iSerialNumber.txt");
  only_camera_on(2, "k");
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "recorded before")) << output;

  // The second camera has taken LINE-0008 by now. Putting the copy back makes the third camera
  // receive the same number.
  env.write_file("home/iSerialNumber.txt", backup);
  only_camera_on(3, "k");
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "Warning: serial number \"LINE-0008\" was recorded before for another camera"))
      << output;

  std::string shown;
  ASSERT_EQ(burnbox({"--history", "--serial", "LINE-0008"}, &shown), 0) << shown;
  EXPECT_TRUE(contains(shown, "Warning: serial number \"LINE-0008\" was recorded before")) << shown;
  const std::vector<json> records = history_json({"--serial", "LINE-0008"});
  ASSERT_EQ(records.size(), 2u);
  // The records come oldest first. The first user of the number stays without a remark, and the
  // later one points back to it by id.
  EXPECT_TRUE(records[0]["serial_reused_from"].is_null());
  EXPECT_TRUE(records[0]["warnings"].empty());
  EXPECT_EQ(records[1]["serial_reused_from"], records[0]["id"]);
  EXPECT_EQ(records[1]["warnings"].size(), 1u);
}

// A camera burned again that already carries its serial number is the same
// camera, not a copy.
TEST_F(History, CameraBurnedAgainWithItsOwnSerialNumberGivesNoWarning) {
  serial_station();
  only_camera_on(1, "k");
  const std::string before = burnbox::testing::TestEnv::read_file(env.home() / "iSerialNumber.txt");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  // Puts the rule file back to LINE-0007, so the same camera on the same port gets the number it
  // already has.
  env.write_file("home/iSerialNumber.txt", before);
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "recorded before")) << output;
  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[1]["serial_reused_from"].is_null());
}

TEST_F(History, EmptyHistoryListsNothingAndBadFiltersAreRefused) {
  std::string out, err;
  EXPECT_EQ(burnbox_stdout({"--history"}, out, &err), 0) << err;
  EXPECT_EQ(out, "No burn recorded.\n");
  EXPECT_EQ(burnbox_stdout({"--history", "--json"}, out, &err), 0) << err;
  // With --json an empty history prints nothing at all, so a script reads zero objects and no
  // sentence it would have to skip.
  EXPECT_EQ(out, "");
  EXPECT_EQ(burnbox_stdout({"--history", "--since", "yesterday"}, out, &err), 64);  // a usage error
  EXPECT_TRUE(contains(err, "--since yesterday")) << err;
  EXPECT_EQ(burnbox_stdout({"--history", "--result", "maybe"}, out, &err), 64);
  // The summary is a form of --history and is refused on its own.
  EXPECT_EQ(burnbox_stdout({"--summary"}, out, &err), 64);
}

// What a supervisor mistypes or cannot read is named, never shown as an
// empty history.
TEST_F(History, HistoryThatCannotBeReadSaysWhy) {
  std::string out, err;
  const std::string typo = (env.root() / "no-such-station").string();
  EXPECT_EQ(burnbox_stdout({"--home", typo, "--history"}, out, &err), 66);
  EXPECT_TRUE(contains(err, typo)) << err;
  EXPECT_EQ(out, "");

  fs::create_directory(env.home() / "burn_history.db");
  EXPECT_EQ(burnbox_stdout({"--history"}, out, &err), 66);
  EXPECT_TRUE(contains(err, "burn_history.db is a folder")) << err;
  fs::remove(env.home() / "burn_history.db");

  struct Bound {
    const char* option;
    const char* value;
    int code;
  };
  const Bound bounds[] = {{"--since", "2024-02-30", 64},       {"--since", "2023-02-29", 64},
                          {"--until", "2024-13-01", 64},       {"--since", "2024-05-17T25:00", 64},
                          {"--since", "2024-05-17T09:61", 64}, {"--until", "2024-05-17T09:30:60", 64},
                          {"--since", "2024-02-29", 0},        {"--until", "2024-05-17T23:59:59Z", 0}};
  for (const Bound& bound : bounds) {
    EXPECT_EQ(burnbox_stdout({"--history", bound.option, bound.value}, out, &err), bound.code)
        << bound.option << " " << bound.value << ": " << err;
    if (bound.code != 0) {
      EXPECT_TRUE(contains(err, std::string(bound.option) + " " + bound.value)) << err;
    }
  }
}

// A supervisor's account may read the station's history without write
// access to its folder.
TEST_F(History, ReadOnlyStationFolderIsRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  serial_station();
  only_camera_on(1, "k");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  fs::permissions(env.home() / "burn_history.db", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(env.home(), fs::perms::owner_read | fs::perms::owner_exec);
  std::string out, err;
  const int code = burnbox_stdout({"--history", "--serial", "LINE-0007"}, out, &err);
  fs::permissions(env.home(), fs::perms::owner_all);
  EXPECT_EQ(code, 0) << err;
  EXPECT_TRUE(contains(out, "serial   LINE-0007\n")) << out << err;
}

int history_file_version(const fs::path& file) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA user_version",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &version, nullptr);
  }
  sqlite3_close(db);
  return version;
}

void set_history_file_version(const fs::path& file, int version) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// A station whose history a newer burnbox has written: an older one burns
// on, says the record could not be kept and why, and leaves the file as
// the newer one made it.
TEST_F(History, NewerHistoryIsLeftAsItIsAndTheJobSaysSo) {
  serial_station();
  only_camera_on(1, "k");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  const fs::path file = env.home() / "burn_history.db";
  set_history_file_version(file, 9);
  only_camera_on(2, "k");
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "record of this job could not be kept")) << output;
  EXPECT_TRUE(contains(output, "version 9")) << output;
  EXPECT_EQ(history_file_version(file), 9);
  std::string out, err;
  EXPECT_EQ(burnbox_stdout({"--history"}, out, &err), 65);
  EXPECT_TRUE(contains(err, "version 9")) << err;
  EXPECT_EQ(out, "");
}

// A reader that stops early (head) ends the listing, whether the pipe's
// signal or its write error tells burnbox.
TEST_F(History, ListingStopsWhenItsReaderStops) {
  std::string error;
  std::unique_ptr<history::HistoryStore> store = history::HistoryStore::open(env.home() / "burn_history.db", error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->append_generated(
      5000,
      [](size_t i, history::BurnRecord& r) {
        r.time = "2024-05-17T09:30:12.345Z";
        r.hub = "hub1";
        r.after.serial = "LINE-" + std::to_string(i);
        r.passed = true;
      },
      error))
      << error;
  store.reset();
  if (!fs::exists(env.bench() / "bench.txt")) sim("new");
  const std::string burnbox_command = quoted((burnbox::testing::bin_dir() / "burnbox").string()) + " --home " +
                                      quoted(env.home().string()) + " --bench " + quoted(env.bench().string()) +
                                      " --history --json";
  for (const std::string& pipe : {std::string("trap '' PIPE; "), std::string()}) {
    std::string status;
    const std::string command =
        "bash -c " + quoted(pipe + burnbox_command + " 2>" + quoted((env.root() / "err.txt").string()) +
                            " | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}");
    ASSERT_EQ(burnbox::testing::run_command(command, &status), 0) << status;
    // Ignored, the signal leaves the write error: the listing ends with 0;
    // else the signal ends it (128 + 13).
    EXPECT_EQ(status, pipe.empty() ? "141\n" : "0\n") << pipe;
    EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.root() / "err.txt"), "") << pipe;
  }
}

TEST_F(History, FailedBurnIsRecordedAsAFailureWithItsExitCode) {
  serial_station();
  only_camera_on(1, "k");
  sim("fault", {"--port", "1", "--drop-at", "200"});
  std::string out, err;
  const int code = burnbox_stdout({"-silent", "-s", "cam.bin", "--json"}, out, &err);
  EXPECT_NE(code, 0) << err;
  const std::vector<json> lines = checked_lines(out);
  const std::vector<json> burns = of_type(lines, "burn");
  ASSERT_EQ(burns.size(), 1u) << out << err;
  EXPECT_EQ(burns[0]["result"], "fail");
  EXPECT_EQ(burns[0]["exit_code"], code);
  ASSERT_FALSE(of_type(lines, "exit").empty()) << out;
  EXPECT_EQ(of_type(lines, "exit").back()["exit_code"], code);
  const std::vector<json> summary = history_json({"--summary"});
  ASSERT_EQ(of_type(summary, "yield_day").size(), 1u);
  EXPECT_EQ(of_type(summary, "yield_day")[0]["failed"], 1);
  // The serial the failed job gave is not told as the camera's.
  std::string shown;
  ASSERT_EQ(burnbox({"--history"}, &shown), 0) << shown;
  EXPECT_TRUE(contains(shown, "serial   LINE-0007 (given, not confirmed)\n")) << shown;
}

// Each command's JSON, line by line, against docs/json-schema.json; without
// --json the text is as before.
TEST_F(History, JsonOfEachCommandMatchesTheDocumentedSchema) {
  plug(1, "k");
  serial_station();
  std::string out, err;

  ASSERT_EQ(burnbox_stdout({"--list", "--json"}, out, &err), 0) << err;
  std::vector<json> lines = checked_lines(out);
  ASSERT_EQ(of_type(lines, "camera").size(), 1u) << out;
  EXPECT_EQ(lines[0]["family"], "k");
  ASSERT_EQ(burnbox_stdout({"--list"}, out, &err), 0) << err;
  // Each camera's row starts with its index and a tab; the newline in front means that a line
  // comes before it.
  EXPECT_TRUE(contains(out, "\n0\t")) << out;

  ASSERT_EQ(burnbox_stdout({"--inspect", "cam.bin", "--json"}, out, &err), 0) << err;
  lines = checked_lines(out);
  ASSERT_EQ(of_type(lines, "image").size(), 1u) << out;
  EXPECT_EQ(lines[0]["sha256"], sha256_of(env.home() / "cam.bin"));
  ASSERT_EQ(burnbox_stdout({"--inspect", "cam.bin"}, out, &err), 0) << err;
  EXPECT_TRUE(contains(out, "Image code:")) << out;

  ASSERT_EQ(burnbox_stdout({"-silent", "-s", "cam.bin", "--json"}, out, &err), 0) << err;
  lines = checked_lines(out);
  // A burn gives two objects in a fixed order: first the burn, then the exit of the whole run.
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[0]["type"], "burn");
  EXPECT_EQ(lines[1]["type"], "exit");
  ASSERT_EQ(burnbox_stdout({"-silent", "-s", "cam.bin"}, out, &err), 0) << err;
  // Silent and without --json, the run leaves standard output empty.
  EXPECT_EQ(out, "");

  sim("unplug", {"--port", "1"});
  // With no camera plugged in there is nothing to burn, so the exit object stands alone and
  // carries the same code as the process.
  ASSERT_EQ(burnbox_stdout({"-silent", "-s", "cam.bin", "--json"}, out, &err), 31) << err;
  lines = checked_lines(out);
  ASSERT_EQ(lines.size(), 1u) << out;
  EXPECT_EQ(lines[0]["exit_code"], 31);

  // The two silent burns above, one with --json and one without, are both recorded; the run
  // without a camera adds no record.
  EXPECT_EQ(history_json().size(), 2u);
  EXPECT_FALSE(history_json({"--summary"}).empty());
}

// The multi-camera station: one object per port from --multi-once, and a
// record per port in the history.
TEST_F(History, MultiOnceJsonAndHistoryGiveEachPort) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  std::unique_ptr<Process> learning = start_burnbox({"--learn-ports", "2"});
  ASSERT_TRUE(wait_for_output(*learning, "Please use the same camera plug in!")) << learning->output();
  for (int port : {1, 2}) {
    plug(port, "h");
    ASSERT_TRUE(wait_for_output(*learning, port == 1 ? "Port 01 remember!" : "Port 02 remember!"))
        << learning->output();
    sim("unplug", {"--port", std::to_string(port)});
  }
  ASSERT_EQ(learning->wait(120), 0) << learning->output();
  plug(1, "h");
  plug(2, "k");

  std::string out, err;
  ASSERT_EQ(burnbox_stdout({"--multi-once", "--json"}, out, &err), 0) << err;
  const std::vector<json> ports = checked_lines(out);
  ASSERT_EQ(ports.size(), 2u) << out;
  std::map<int, std::string> serial_by_row;
  for (const json& port : ports) {
    EXPECT_EQ(port["type"], "port");
    EXPECT_EQ(port["result"], "pass");
    serial_by_row[port["port"].get<int>()] = port["serial"].get<std::string>();
  }

  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 2u);
  for (const json& record : records) {
    EXPECT_EQ(record["source"], "multi");
    EXPECT_EQ(record["result"], "pass");
    EXPECT_EQ(record["port_state"], 38);
    EXPECT_TRUE(record["exit_code"].is_null());
    EXPECT_EQ(record["image"]["sha256"], sha256_of(env.home() / "cam.bin"));
  }
  std::map<std::string, int> serials;
  for (const json& record : records) ++serials[record["after"]["serial"].get<std::string>()];
  for (const auto& [row, serial] : serial_by_row) EXPECT_EQ(serials[serial], 1) << row << " " << serial;

  const std::vector<json> by_port = history_json({"--summary", "--by", "port"});
  ASSERT_EQ(by_port.size(), 2u);
  std::set<int> summed_ports;
  for (const json& row : by_port) {
    EXPECT_EQ(row["type"], "yield_port");
    EXPECT_EQ(row["passed"], 1);
    EXPECT_EQ(row["yield"], 1.0);
    summed_ports.insert(row["port"].get<int>());
  }
  EXPECT_EQ(summed_ports, (std::set<int>{records[0]["port"].get<int>(), records[1]["port"].get<int>()}));
  std::string shown;
  ASSERT_EQ(burnbox({"--history", "--summary", "--by", "port"}, &shown), 0) << shown;
  EXPECT_TRUE(contains(shown, "Per port:\n")) << shown;
  EXPECT_FALSE(contains(shown, "Per day")) << shown;
}

// A batch stopped by a signal while its ports burn keeps a record of each
// port it began, with the state the port reached and the serial it took.
TEST_F(History, MultiOnceStoppedMidBatchRecordsEachPort) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  learn({1, 2});
  plug(1, "h");
  plug(2, "k");
  ::setenv("BURNBOX_TIME_SCALE", "1", 1);
  std::unique_ptr<Process> batch = start_burnbox({"--multi-once"});
  ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
  ASSERT_TRUE(wait_for_output(*batch, "port 02: writing")) << batch->output();
  batch->signal(SIGTERM);
  EXPECT_EQ(batch->wait(120), 1) << batch->output();

  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 2u) << batch->output();
  std::set<std::string> serials;
  for (const json& record : records) {
    EXPECT_EQ(record["source"], "multi");
    EXPECT_TRUE(record["port_state"].is_number_integer()) << record.dump();
    ASSERT_EQ(record["rule_values"].size(), 1u) << record.dump();
    serials.insert(record["rule_values"][0]["value"].get<std::string>());
  }
  EXPECT_EQ(serials, (std::set<std::string>{"LINE-0007", "LINE-0008"}));
}

// The camera's identity as burnbox-sim shows it: "VID:PID bcdDevice BCD
// "MANUFACTURER" "PRODUCT" "SERIAL"", as a record's "after" gives it.
std::string shown_identity(const json& after) {
  return after["vid"].get<std::string>() + ":" + after["pid"].get<std::string>() + " bcdDevice " +
         after["bcd"].get<std::string>() + " \"" + after["manufacturer"].get<std::string>() + "\" \"" +
         after["product"].get<std::string>() + "\" \"" + after["serial"].get<std::string>() + "\"";
}

// A device set's new ids reach the camera only where its family's download
// writes them; the record says what the camera enumerates with after its
// burn, never what the set asked for.
TEST_F(History, TheRecordSaysWhatTheCameraGotNotWhatTheDeviceSetAsked) {
  struct Case {
    const char* family;
    const char* backend;  // a chip of the family, which the device set names
  };
  for (const Case& c : {Case{"k", "AVC6120B-LQ64"}, Case{"h", "AVC4130CA-QF56"}, Case{"i", "AVC5210A-QF40"}}) {
    SCOPED_TRACE(c.family);
    only_camera_on(1, c.family);
    serial_station(std::string("FindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nBACKEND_1=") + c.backend +
                   "\nBIN_1=cam.bin\nNEW_VID_1=1234\nNEW_PID_1=C999\n");
    std::string out, err;
    ASSERT_EQ(burnbox_stdout({"-s", "cam.bin", "--json"}, out, &err), 0) << err;
    const std::vector<json> burns = of_type(checked_lines(out), "burn");
    ASSERT_EQ(burns.size(), 1u) << out;
    EXPECT_TRUE(contains(shown(1), shown_identity(burns[0]["after"]))) << burns[0]["after"].dump() << "\n" << shown(1);
  }
}

// The cameras of a batch come back with the image's manufacturer and
// product strings and their new serial numbers: their records and the
// batch's port lines say so.
TEST_F(History, MultiOnceRecordsTheStringsEachCameraCameBackWith) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=1\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  std::unique_ptr<Process> learning = start_burnbox({"--learn-ports", "1"});
  ASSERT_TRUE(wait_for_output(*learning, "Please use the same camera plug in!")) << learning->output();
  plug(1, "h");
  ASSERT_TRUE(wait_for_output(*learning, "Port 01 remember!")) << learning->output();
  ASSERT_EQ(learning->wait(120), 0) << learning->output();

  std::string out, err;
  ASSERT_EQ(burnbox_stdout({"--multi-once", "--json"}, out, &err), 0) << err;
  const std::vector<json> ports = checked_lines(out);
  ASSERT_EQ(ports.size(), 1u) << out;
  EXPECT_EQ(ports[0]["manufacturer"], "Burnbox Test") << out;
  EXPECT_EQ(ports[0]["product"], "Test Camera") << out;
  EXPECT_EQ(ports[0]["serial"], "LINE-0007") << out;
  const std::vector<json> records = history_json();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(shown_identity(records[0]["after"]),
            "1b40:c123 bcdDevice 0102 \"Burnbox Test\" \"Test Camera\" \"LINE-0007\"")
      << records[0].dump();
  EXPECT_TRUE(contains(shown(1), shown_identity(records[0]["after"]))) << shown(1);
}

// A window job's timeline has each phase it went through, in the order of a
// burn, with its specified waits apart; every wait of the job is also one of
// the run's, which the exit object sums.
TEST_F(History, AWindowJobBooksEachPhaseWithItsWaitsApart) {
  // Long enough (scaled) that every wait shows in whole milliseconds.
  ::setenv("BURNBOX_TIME_SCALE", "0.05", 1);
  for (const char* family : {"k", "i"}) {
    SCOPED_TRACE(family);
    only_camera_on(1, family);
    serial_station();
    std::string out, err;
    ASSERT_EQ(burnbox_stdout({"-s", "cam.bin", "--json"}, out, &err), 0) << err;
    const std::vector<json> lines = checked_lines(out);
    const std::vector<json> burns = of_type(lines, "burn");
    const std::vector<json> exits = of_type(lines, "exit");
    ASSERT_EQ(burns.size(), 1u) << out;
    ASSERT_EQ(exits.size(), 1u) << out;
    std::vector<std::string> phases;
    uint64_t job_waits = 0;
    for (const json& entry : burns[0]["timeline"]) {
      const std::string phase = entry["phase"].get<std::string>();
      if (!entry["wait"].get<bool>()) {
        phases.push_back(phase);
        continue;
      }
      job_waits += entry["ms"].get<uint64_t>();
      // A wait follows the work of its own phase.
      ASSERT_FALSE(phases.empty()) << burns[0]["timeline"].dump();
      EXPECT_EQ(phase, phases.back() + "_wait") << burns[0]["timeline"].dump();
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"preparation", "erase_program", "verify", "restart_refind", "finish"}))
        << burns[0]["timeline"].dump();
    // The pauses of the job's end (1 s, then 100 ms twice) are its finish's.
    bool finish_waited = false;
    for (const json& entry : burns[0]["timeline"]) finish_waited |= entry["phase"] == "finish_wait";
    EXPECT_TRUE(finish_waited) << burns[0]["timeline"].dump();
    EXPECT_GE(exits[0]["waits_ms"].get<uint64_t>(), job_waits) << burns[0]["timeline"].dump() << exits[0].dump();
  }
  ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
}

// A history that cannot be written does not fail a good burn, but the
// operator and the line's scripts learn of it where they look.
TEST_F(History, AHistoryThatCannotBeWrittenIsSaidInTheLogBoxAndTheRunsLog) {
  only_camera_on(1, "k");
  serial_station();
  fs::create_directories(env.home() / "burn_history.db");
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  const std::string said = "The burn history record of this job could not be kept: burn history ";
  EXPECT_TRUE(contains(output, said)) << output;
  const std::string run_log = home_file("CmdModeLog.log");
  EXPECT_TRUE(contains(run_log, said + (env.home() / "burn_history.db").string())) << run_log;
}

}  // namespace
}  // namespace burnbox::e2e
