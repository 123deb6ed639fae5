#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/station.h"
#include "gui/gui_fixture.h"
#include "gui/qt_loop_driver.h"
#include "gui/qt_presenter.h"
#include "gui/report_list.h"
#include "history/history_store.h"
#include "line/line_job.h"
#include "line/line_server.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_burner.h"
#include "platform/port_memory_store.h"
#include "sim/bench_port.h"
#include "support/scripted_prompter.h"

// Stations of a line end to end: burnbox burns bench cameras with serial
// numbers from the line's server and lists the line's records.
namespace burnbox::e2e {
namespace {

using testing::LineDatabase;

class LineStation : public Station {
 protected:
  void SetUp() override {
    if (!LineDatabase::available()) GTEST_SKIP() << LineDatabase::kSkipReason;
    line.create();
    plug(1, "k");
    sample_image("cam.bin");
    rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  }

  void line_station(const std::string& connection, const std::string& name = "bench-1") {
    settings("[SETTING]\nBIN=cam.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n[LINE]\nConnection=" +
             connection + "\nStation=" + name + "\n");
  }

  std::vector<nlohmann::json> json_lines(const std::string& output) {
    std::vector<nlohmann::json> objects;
    size_t start = 0;
    while (start < output.size()) {
      size_t end = output.find('\n', start);
      if (end == std::string::npos) end = output.size();
      nlohmann::json object = nlohmann::json::parse(output.substr(start, end - start), nullptr, false);
      if (!object.is_discarded()) objects.push_back(object);
      start = end + 1;
    }
    return objects;
  }

  // Every key docs/json-schema.json lists for the object's type is there.
  static void expect_documented_keys(const nlohmann::json& object) {
    std::ifstream in(burnbox::testing::source_dir() / "docs" / "json-schema.json");
    const nlohmann::json schema = nlohmann::json::parse(in)["objects"][object.value("type", "")];
    ASSERT_TRUE(schema.is_object()) << "undocumented: " << object.dump();
    for (const auto& [key, kind] : schema.items()) EXPECT_TRUE(object.contains(key)) << key << ": " << object.dump();
  }

  // The serial number the camera on `port` answers with (the third of the
  // strings burnbox-sim shows).
  std::string camera_serial(int port) { return serial_shown(shown(port)); }
  static std::string serial_shown(const std::string& camera) {
    std::vector<std::string> strings;
    for (size_t open = camera.find('"'); open != std::string::npos; open = camera.find('"', open + 1)) {
      const size_t close = camera.find('"', open + 1);
      if (close == std::string::npos) break;
      strings.push_back(camera.substr(open + 1, close - open - 1));
      open = close;
    }
    return strings.size() == 3 ? strings[2] : std::string();
  }

  // Every serial number that has its job's record on the line.
  std::set<std::string> recorded_serials() {
    line::LineAnswer a = line.admin().run("SELECT k.serial FROM burnbox.takes k JOIN burnbox.burns b USING (job_id)");
    EXPECT_TRUE(a.ok()) << a.error;
    std::set<std::string> serials;
    for (int row = 0; row < a.rows.size(); ++row) serials.insert(a.rows.text(row, 0));
    return serials;
  }

  // Runs burnbox in real time, so that the kill lands inside the burn, and
  // SIGKILLs it once it has printed `writing`.
  // `while_burning` runs before the kill.
  void kill_mid_burn(
      const std::vector<std::string>& args, const std::string& writing,
      const std::function<void()>& while_burning = [] {}) {
    ::setenv("BURNBOX_TIME_SCALE", "1", 1);
    std::unique_ptr<Process> run = start_burnbox(args);
    ::setenv("BURNBOX_TIME_SCALE", "0.001", 1);
    ASSERT_TRUE(wait_for_output(*run, writing)) << run->output();
    while_burning();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(run->running()) << run->output();
    run->signal(SIGKILL);
    ASSERT_TRUE(run->wait(60).has_value());
  }

  // The verdict `--history --line --json` lists for each serial.
  std::map<std::string, std::string> listed_verdicts() {
    std::string output;
    EXPECT_EQ(burnbox({"--history", "--line", "--json"}, &output), 0) << output;
    std::map<std::string, std::string> verdicts;
    for (const nlohmann::json& record : json_lines(output)) {
      for (const nlohmann::json& value : record["rule_values"]) verdicts[value["value"]] = record["verdict"];
    }
    return verdicts;
  }

  // The server sees a killed station's connection closed a moment after
  // the kill: waits (bounded) until the line lists `serial` as `verdict`.
  bool listed_eventually(const std::string& serial, const std::string& verdict) {
    for (int i = 0; i < 500; ++i) {
      if (listed_verdicts()[serial] == verdict) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Passes and interrupted jobs that `--history --line --summary --json`
  // counts, over all its rows.
  std::pair<int64_t, int64_t> summed_passes_and_interruptions() {
    std::string output;
    EXPECT_EQ(burnbox({"--history", "--line", "--summary", "--json"}, &output), 0) << output;
    std::pair<int64_t, int64_t> sums;
    for (const nlohmann::json& row : json_lines(output)) {
      expect_documented_keys(row);
      sums.first += row["passed"].get<int64_t>();
      sums.second += row["interrupted"].get<int64_t>();
    }
    return sums;
  }

  LineDatabase line;
};

TEST_F(LineStation, BurnsTakeConsecutiveSerialsFromTheLineAndTheLineListsTheirRecords) {
  line_station(line.admin_conninfo());
  std::string output;
  ASSERT_EQ(burnbox({"--line-init"}, &output), 0) << output;
  line_station(line.station_conninfo("bench"));
  ASSERT_EQ(burnbox({"--line-import"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "iSerialNumber.txt: imported LINE-0007")) << output;

  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0007\"")) << shown(1);
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0008\"")) << shown(1);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n") << "the line counts, not the file";
  EXPECT_EQ(line.admin_value("SELECT next_value FROM burnbox.counters"), "LINE-0009");

  ASSERT_EQ(burnbox({"--history", "--line", "--json"}, &output), 0) << output;
  std::vector<nlohmann::json> records = json_lines(output);
  ASSERT_EQ(records.size(), 2u) << output;
  for (size_t i = 0; i < records.size(); ++i) {
    expect_documented_keys(records[i]);
    EXPECT_EQ(records[i]["type"], "line_burn");
    EXPECT_EQ(records[i]["station"], "bench-1");
    EXPECT_EQ(records[i]["verdict"], "pass");
    EXPECT_EQ(records[i]["exit_code"], 0);
    EXPECT_EQ(records[i]["rule_values"][0]["value"], i == 0 ? "LINE-0007" : "LINE-0008");
    EXPECT_EQ(records[i]["record"]["after"]["serial"], i == 0 ? "LINE-0007" : "LINE-0008");
  }
  ASSERT_EQ(burnbox({"--history", "--line", "--serial", "LINE-0008"}, &output), 0) << output;
  EXPECT_EQ(count(output, "bench-1  pass (exit 0)  iSerialNumber.txt=LINE-0008"), 1u) << output;
  EXPECT_FALSE(contains(output, "LINE-0007")) << output;

  ASSERT_EQ(burnbox({"--history", "--line", "--result", "fail"}, &output), 0) << output;
  EXPECT_EQ(output, "No burn recorded on the line.\n");
  ASSERT_EQ(burnbox({"--history", "--line", "--last", "1", "--since", "2024-05-17"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "LINE-0008") && !contains(output, "LINE-0007")) << output;
  ASSERT_EQ(burnbox({"--history", "--line", "--until", "2024-05-17"}, &output), 0) << output;
  EXPECT_EQ(output, "No burn recorded on the line.\n");

  ASSERT_EQ(burnbox({"--history", "--line", "--summary", "--json"}, &output), 0) << output;
  std::vector<nlohmann::json> yields = json_lines(output);
  ASSERT_EQ(yields.size(), 1u) << output;
  expect_documented_keys(yields[0]);
  EXPECT_EQ(yields[0]["type"], "line_yield");
  EXPECT_EQ(yields[0]["station"], "bench-1");
  EXPECT_EQ(yields[0]["passed"], 2);
  EXPECT_EQ(yields[0]["port"], 1);
}

// Two stations of the line: each one's records are listed apart, and a
// bound on their count counts that station's alone.
TEST_F(LineStation, OneStationsRecordsAreListedApart) {
  line_station(line.admin_conninfo());
  std::string output;
  ASSERT_EQ(burnbox({"--line-init"}, &output), 0) << output;
  line_station(line.station_conninfo("bench"));
  ASSERT_EQ(burnbox({"--line-import"}, &output), 0) << output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  line_station(line.station_conninfo("bench"), "bench-2");
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;

  ASSERT_EQ(burnbox({"--history", "--line", "--station", "bench-1"}, &output), 0) << output;
  EXPECT_EQ(count(output, "bench-1  pass"), 1u) << output;
  EXPECT_FALSE(contains(output, "bench-2")) << output;
  ASSERT_EQ(burnbox({"--history", "--line", "--station", "bench-2", "--limit", "1"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "bench-2  pass (exit 0)  iSerialNumber.txt=LINE-0008")) << output;
  EXPECT_FALSE(contains(output, "LINE-0007") || contains(output, "LINE-0009")) << output;
  ASSERT_EQ(burnbox({"--history", "--line", "--station", "bench-9"}, &output), 0) << output;
  EXPECT_EQ(output, "No burn recorded on the line.\n");
  EXPECT_EQ(burnbox({"--history", "--station", "bench-1"}, &output), 64) << output;
}

TEST_F(LineStation, WithoutTheServerTheJobIsRefusedBeforeTheCameraIsWrittenAndNoSerialIsSpent) {
  line_station("host=" + env.root().string() + "/no-server dbname=line");
  const std::string before = shown(1);
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 10) << output;
  EXPECT_TRUE(
      contains(output, "No value could be taken from the line: line server " + env.root().string() + "/no-server"))
      << output;
  EXPECT_EQ(shown(1), before);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
}

TEST_F(LineStation, ImportRefusesARuleTheLineHoldsWithAnotherValueAndKeepsOneItHolds) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0042");
  line_station(line.station_conninfo("bench"));
  std::string output;
  EXPECT_EQ(burnbox({"--line-import"}, &output), 65) << output;
  EXPECT_TRUE(contains(output, "LINE-0042")) << output;
  EXPECT_TRUE(contains(output, "nothing was imported")) << output;
  EXPECT_EQ(line.admin_value("SELECT next_value FROM burnbox.counters"), "LINE-0042");

  rule_file("iSerialNumber.txt", "LINE-****", "LINE-0042");
  EXPECT_EQ(burnbox({"--line-import"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "iSerialNumber.txt: already held with LINE-0042")) << output;
}

// The serial taken does not fit the image: the job is refused before the
// camera is written, and the line's record says the value was abandoned.
TEST_F(LineStation, AJobRefusedAfterItsTakeLeavesItsSerialAbandonedOnTheLine) {
  const std::string marker = "LONG-SERIAL" + std::string(19, '*');
  const std::string value = "LONG-SERIAL" + std::string(19, '0');
  line.add_counter("iSerialNumber.txt", marker, value);
  line_station(line.station_conninfo("bench"));
  const std::string before = shown(1);
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 10) << output;
  EXPECT_EQ(shown(1), before);
  EXPECT_EQ(line.admin_value("SELECT coalesce(verdict, 'null') || ' ' || coalesce(details->>'port', 'null') || ' ' || "
                             "k.serial FROM burnbox.burns "
                             "JOIN burnbox.takes k USING (job_id)"),
            "abandoned 1 " + value);
}

TEST_F(LineStation, AQueuedVerdictIsListedByHistoryAndSentByTheNextJob) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0042");
  const std::string connection = line.station_conninfo("bench");
  line_station(connection);
  line::LineJob earlier({.connection = connection, .station = "bench-1"});
  std::string error;
  ASSERT_TRUE(earlier.take({{"iSerialNumber.txt", config::RuleType::kDecimal}}, "{}", error)) << error;
  {
    std::unique_ptr<history::HistoryStore> store = history::HistoryStore::open(env.home() / "burn_history.db", error);
    ASSERT_NE(store, nullptr) << error;
    ASSERT_TRUE(store->queue_line_verdict({.job_id = earlier.job_id(),
                                           .station = "bench-1",
                                           .verdict = "fail",
                                           .exit_code = 1,
                                           .details = "{}",
                                           .queued = {}},
                                          error))
        << error;
  }
  std::string output;
  ASSERT_EQ(burnbox({"--history"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "Not yet sent to the line: job " + earlier.job_id() + " (fail, station bench-1"))
      << output;

  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0043\"")) << shown(1);
  EXPECT_EQ(line.admin_value("SELECT string_agg(verdict, ' ' ORDER BY started) FROM burnbox.burns"), "fail pass");
  ASSERT_EQ(burnbox({"--history"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "Not yet sent")) << output;
}

TEST_F(LineStation, EachPortOfABatchTakesItsOwnSerialFromTheLine) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0100");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n[LINE]\nConnection=" +
      line.station_conninfo("multi") + "\nStation=multi-1\n");
  sim("unplug", {"--port", "1"});
  learn({1, 2});
  plug(1, "h");
  plug(2, "k");
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0100\"")) << shown(1);
  EXPECT_TRUE(contains(shown(2), "\"LINE-0101\"")) << shown(2);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
  EXPECT_EQ(line.admin_value("SELECT string_agg(k.serial || ' ' || b.verdict || ' ' || (b.details->>'port'), ', ' "
                             "ORDER BY k.serial) FROM burnbox.burns b JOIN burnbox.takes k USING (job_id)"),
            "LINE-0100 pass 1, LINE-0101 pass 2");
}

TEST_F(LineStation, ABatchPortWhoseTakeIsNotConfirmedIsNotBurned) {
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=1\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n[LINE]\nConnection=host=" +
      env.root().string() + "/no-server dbname=line\nStation=multi-1\n");
  sim("unplug", {"--port", "1"});
  learn({1});
  plug(1, "k");
  const std::string before = shown(1);
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "Camera No. 01: No value could be taken from the line: line server")) << output;
  EXPECT_EQ(shown(1), before);
}

// A station killed while it writes the camera: the serial its job took
// keeps its open record on the line, the camera answers with a serial that
// has its record, and the next job takes the next serial.
TEST_F(LineStation, AStationKilledMidBurnLeavesItsSerialWithItsOpenRecordAndTheNextJobTakesTheNext) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0007");
  line_station(line.station_conninfo("bench"));
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  kill_mid_burn({"-s", "cam.bin"}, "Start Download", [&] {
    // A job that runs is listed open, and counted nowhere yet.
    EXPECT_EQ(listed_verdicts()["LINE-0008"], "");
    EXPECT_EQ(summed_passes_and_interruptions(), std::make_pair(int64_t{1}, int64_t{0}));
  });

  EXPECT_EQ(line.admin_value("SELECT string_agg(k.serial || ' ' || coalesce(b.verdict, 'null') || ' ' || "
                             "(b.finished IS NULL), ', ' ORDER BY k.serial) FROM burnbox.burns b "
                             "JOIN burnbox.takes k USING (job_id)"),
            "LINE-0007 pass false, LINE-0008  true");
  // A camera left in its boot code answers with no serial at all.
  const std::string serial = camera_serial(1);
  EXPECT_TRUE(serial.empty() || recorded_serials().count(serial)) << shown(1);
  // Its process is gone: the line lists the job interrupted and counts it
  // against the yield.
  EXPECT_TRUE(listed_eventually("LINE-0008", "interrupted"));
  ASSERT_EQ(burnbox({"--history", "--line"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "bench-1  interrupted  iSerialNumber.txt=LINE-0008")) << output;
  EXPECT_EQ(summed_passes_and_interruptions(), std::make_pair(int64_t{1}, int64_t{1}));
  ASSERT_EQ(burnbox({"--history", "--line", "--summary"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "  1  0  0  1  50.0%")) << output;

  // The station's next job marks it interrupted on the line for good.
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_EQ(camera_serial(1), "LINE-0009") << shown(1);
  EXPECT_EQ(line.admin_value("SELECT string_agg(k.serial || ' ' || b.verdict || ' ' || (b.finished IS NULL), ', ' "
                             "ORDER BY k.serial) FROM burnbox.burns b JOIN burnbox.takes k USING (job_id)"),
            "LINE-0007 pass false, LINE-0008 interrupted false, LINE-0009 pass false");
  EXPECT_EQ(listed_verdicts()["LINE-0008"], "interrupted");
}

// The same for a multi-camera batch: every port's serial keeps its record.
TEST_F(LineStation, ABatchKilledMidBurnLeavesEveryPortsSerialWithItsOpenRecord) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0100");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\n[LINE]\nConnection=" +
      line.station_conninfo("multi") + "\nStation=multi-1\n");
  sim("unplug", {"--port", "1"});
  learn({1, 2});
  plug(1, "k");
  plug(2, "k");
  kill_mid_burn({"--multi-once"}, ": writing (state 23");

  EXPECT_EQ(line.admin_value("SELECT string_agg(k.serial || ' ' || b.verdict || (b.details->>'port_row'), ', ' "
                             "ORDER BY k.serial) FROM burnbox.burns b JOIN burnbox.takes k USING (job_id)"),
            "LINE-0100 1, LINE-0101 2");
  const std::set<std::string> recorded = recorded_serials();
  for (int port : {1, 2}) {
    const std::string serial = camera_serial(port);
    EXPECT_TRUE(serial.empty() || recorded.count(serial)) << shown(port);
  }

  EXPECT_TRUE(listed_eventually("LINE-0100", "interrupted"));
  EXPECT_TRUE(listed_eventually("LINE-0101", "interrupted"));
  EXPECT_EQ(summed_passes_and_interruptions(), std::make_pair(int64_t{0}, int64_t{2}));

  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  EXPECT_EQ(camera_serial(1), "LINE-0102") << shown(1);
  EXPECT_EQ(camera_serial(2), "LINE-0103") << shown(2);
  EXPECT_EQ(line.admin_value("SELECT string_agg(verdict, ' ' ORDER BY started) FROM burnbox.burns"),
            "interrupted interrupted pass pass");
}

// A line made by the previous burnbox, with a finished job and one whose
// station died: --line-init brings it up to date keeping every record, the
// dead job is listed and counted as interrupted, and the line counts on.
TEST_F(LineStation, InitBringsALineOfThePreviousSchemaUpToDateKeepingItsRecords) {
  LineDatabase old;
  old.create(1);
  old.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0007");
  const std::string conninfo = old.station_conninfo("bench");
  line_station(conninfo);
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  std::string error;
  {
    line::LineJob died({.connection = conninfo, .station = "bench-1"});
    ASSERT_TRUE(died.take({{"iSerialNumber.txt", config::RuleType::kDecimal}}, "{}", error)) << error;
  }
  EXPECT_NE(burnbox({"--history", "--line", "--summary"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "bring it up to date with --line-init")) << output;

  line_station(old.admin_conninfo(), "admin");
  ASSERT_EQ(burnbox({"--line-init"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "line schema version 2")) << output;
  EXPECT_EQ(old.admin_value("SELECT version FROM burnbox.schema_version"), "2");

  line_station(conninfo);
  std::string listing;
  ASSERT_EQ(burnbox({"--history", "--line"}, &listing), 0) << listing;
  EXPECT_TRUE(contains(listing, "bench-1  pass (exit 0)  iSerialNumber.txt=LINE-0007")) << listing;
  EXPECT_TRUE(contains(listing, "bench-1  interrupted  iSerialNumber.txt=LINE-0008")) << listing;
  // The job that died took its value before it knew its camera's port.
  ASSERT_EQ(burnbox({"--history", "--line", "--summary"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "bench-1  :0    0  0  0  1  0.0%")) << output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_EQ(camera_serial(1), "LINE-0009") << shown(1);
  EXPECT_EQ(old.admin_value("SELECT count(*) FROM burnbox.burns WHERE verdict = 'pass' AND owner <> ''"), "1");
}

// Another station of the line on this machine: its own program folder,
// bench and private folder.
struct OtherStation {
  std::filesystem::path home, bench, runtime;

  std::string sim(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {args[0], bench.string()};
    all.insert(all.end(), args.begin() + 1, args.end());
    std::string output;
    EXPECT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox-sim", all, &output), 0) << output;
    return output;
  }
  std::string serial_on(int port) const {
    std::istringstream lines(sim({"show"}));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("hub1 " + std::to_string(port) + " ", 0) == 0) return line;
    }
    return {};
  }
  std::vector<std::string> args(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {"--bench", bench.string(), "--home", home.string()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  // burnbox with this station's private folder, given through env(1): the
  // test's own environment is never changed while a window of the test
  // runs threads that read it.
  static constexpr const char* kEnv = "/usr/bin/env";
  std::vector<std::string> in_own_runtime(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {"XDG_RUNTIME_DIR=" + runtime.string(),
                                    (burnbox::testing::bin_dir() / "burnbox").string()};
    const std::vector<std::string> own = args(more);
    all.insert(all.end(), own.begin(), own.end());
    return all;
  }
  // burnbox started in the background with this station's private folder.
  std::unique_ptr<Process> start(const std::vector<std::string>& more, const std::filesystem::path& output) const {
    return std::make_unique<Process>(kEnv, in_own_runtime(more), output, home);
  }
  int run(const std::vector<std::string>& more, std::string& output) const {
    return run_to_end(kEnv, in_own_runtime(more), &output, home);
  }
};

// The multi-camera window drawn by the Qt front end on the offscreen
// platform, on this test's bench, in this process: it burns one batch as
// the operator does (Burn-Mutiple clicked once the rows are ready) while
// `beside` runs the other stations, and closes when both are done. The
// status and serial cells of each row as the finished window shows them.
struct DrawnBatch {
  std::vector<std::pair<std::string, std::string>> rows;  // status, serial
  std::string log;
  std::string platform;  // the platform Qt draws the window on
  bool finished = false;
};

DrawnBatch burn_in_drawn_multi_window(const std::filesystem::path& bench, const std::function<void()>& beside) {
  namespace ids = multi::ids;
  using gui::testing::find;
  if (QApplication::instance() == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test_line";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  DrawnBatch batch;
  batch.platform = QApplication::platformName().toStdString();
  std::string error;
  std::unique_ptr<device::DevicePort> port = sim::open_bench(bench, error);
  EXPECT_NE(port, nullptr) << error;
  if (port == nullptr) return batch;
  gui::QtLoopDriver driver;
  gui::QtPresenter presenter;
  ui::ScriptedPrompter prompter;
  std::unique_ptr<multi::PortBurner> burner = multi::make_port_burner();
  multi::MultiWindow dialog(*port, *burner, platform::PortMemoryStore());
  ui::EventLoop loop;
  loop.set_driver(&driver);
  loop.set_presenter(&presenter);
  ui::Window window(loop, prompter);
  auto view = [&] { return presenter.view_of(window); };
  auto burn_button = [&] { return find<QPushButton>(*view(), ids::kBurn); };
  auto logged = [&](const std::string& text) { return dialog.log_text().find(text) != std::string::npos; };
  std::atomic<bool> beside_done{false};
  std::thread stations;
  gui::testing::Script script;
  script.steps = {
      // A click the window could not take yet (the cameras still being
      // bound to their rows) is clicked again once it can.
      {[&] {
         if (logged("=== Operation : Download FW ===")) return true;
         if (burn_button() != nullptr && burn_button()->isEnabled())
           QTimer::singleShot(0, burn_button(), [&] { QTest::mouseClick(burn_button(), Qt::LeftButton); });
         return false;
       },
       [&] {
         stations = std::thread([&] {
           beside();
           beside_done = true;
         });
       }},
      {[&] { return dialog.mode() == multi::kModeFinished && !dialog.burning() && beside_done.load(); },
       [&] {
         auto& list = *find<gui::ReportList>(*view(), ids::kPortList);
         for (int row = 0; row < list.topLevelItemCount(); ++row) {
           batch.rows.emplace_back(list.topLevelItem(row)->text(ids::kColStatus).toStdString(),
                                   list.topLevelItem(row)->text(ids::kColSerial).toStdString());
         }
         batch.finished = true;
       }},
  };
  constexpr uint64_t kWatchTimer = 0xFFFF0003;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool closing = false;
  loop.set_timer(kWatchTimer, 20, [&] {
    if (closing || view() == nullptr) return;
    if (script() || std::chrono::steady_clock::now() > deadline) {
      closing = true;
      view()->close();
    }
  });
  window.run_modal(dialog);
  loop.kill_timer(kWatchTimer);
  if (stations.joinable()) stations.join();
  batch.log = dialog.log_text();
  return batch;
}

// A station beside the test's own, with the image and the rule files of
// the test's program folder and `settings_text` as its settings.
OtherStation other_station(const burnbox::testing::TestEnv& env, const std::string& name,
                           const std::string& settings_text) {
  namespace fs = std::filesystem;
  OtherStation st{env.root() / name, env.root() / (name + "-bench"), env.root() / (name + "-runtime")};
  for (const fs::path& folder : {st.home, st.runtime}) fs::create_directories(folder);
  fs::permissions(st.runtime, fs::perms::owner_all, fs::perm_options::replace);
  for (const fs::directory_entry& e : fs::directory_iterator(env.home())) {
    if (e.path().extension() == ".bin" || e.path().extension() == ".txt")
      fs::copy_file(e.path(), st.home / e.path().filename());
  }
  env.write_file(fs::relative(st.home / "setting.ini", env.root()), settings_text);
  st.sim({"new"});
  return st;
}

// Three stations of one line burn at once: one from the command line, one
// in its single-camera window (burning each camera plugged in), one in the
// multi-camera window, both windows drawn on the offscreen platform. The
// line hands out one unbroken sequence, its history lists every camera's
// serial with its station's record, and the multi-camera window shows each
// row's camera with the serial it got.
TEST_F(LineStation, ThreeStationsOfALineGiveOneUnbrokenSequenceWithEveryRecordInTheLinesHistory) {
  namespace fs = std::filesystem;
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0007");
  const std::string strings = "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n[LINE]\nConnection=";
  auto other = [&](const std::string& name, const std::string& setting) {
    return other_station(env, name,
                         "[SETTING]\nBIN=cam.bin\n" + setting + strings + line.station_conninfo(name.substr(3)) +
                             "\nStation=" + name + "\n");
  };
  const OtherStation command_line = other("st-cli", "");
  const OtherStation window = other("st-window", "AutoDL=1\nAutoDL_CheckVer=0\n");
  command_line.sim({"plug", "--port", "1", "--family", "k"});
  settings("[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n" + strings + line.station_conninfo("multi") +
           "\nStation=st-multi\n");
  sim("unplug", {"--port", "1"});
  learn({1, 2});
  plug(1, "h");
  plug(2, "k");

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("BURNBOX_TRACE", "1", 1);  // it names the platform its windows are on
  std::unique_ptr<Process> single_window = window.start({}, env.root() / "window.out");
  ::unsetenv("BURNBOX_TRACE");
  ::unsetenv("QT_QPA_PLATFORM");
  for (int i = 0; i < 12000 && !fs::exists(window.runtime / "burnbox" / "burnbox.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(single_window->running()) << single_window->output();
  const DrawnBatch batch = burn_in_drawn_multi_window(env.bench(), [&] {
    window.sim({"plug", "--port", "1", "--family", "k"});
    for (int run = 0; run < 2; ++run) {
      std::string output;
      EXPECT_EQ(command_line.run({"-s", "cam.bin"}, output), 0) << output;
    }
  });
  ASSERT_TRUE(batch.finished) << batch.log;
  EXPECT_EQ(batch.platform, "offscreen");
  ASSERT_GE(batch.rows.size(), 2u) << batch.log;
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(batch.rows[row].first, "PASS") << row << ": " << batch.log;
    EXPECT_EQ(batch.rows[row].second, serial_shown(shown(row + 1))) << row << ": " << shown(row + 1);
  }
  auto burned_on_window = [&](int port) {
    for (int i = 0; i < 6000; ++i) {
      if (contains(window.serial_on(port), "\"LINE-")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(burned_on_window(1)) << single_window->output();
  window.sim({"plug", "--port", "2", "--family", "i"});
  ASSERT_TRUE(burned_on_window(2)) << single_window->output();
  single_window->signal(SIGTERM);
  ASSERT_TRUE(single_window->wait(120).has_value()) << single_window->output();
  EXPECT_TRUE(contains(single_window->output(), "front end: windows on the \"offscreen\" platform"))
      << single_window->output();

  std::string output;
  ASSERT_EQ(burnbox({"--history", "--line", "--json"}, &output), 0) << output;
  std::map<std::string, std::string> station_of;  // serial -> station
  for (const nlohmann::json& record : json_lines(output)) {
    EXPECT_EQ(record["verdict"], "pass") << record.dump();
    ASSERT_EQ(record["rule_values"].size(), 1u) << record.dump();
    const std::string serial = record["rule_values"][0]["value"];
    EXPECT_TRUE(station_of.emplace(serial, record["station"]).second) << serial << " twice";
    EXPECT_EQ(record["record"]["after"]["serial"], serial) << record.dump();
  }
  std::map<std::string, std::string> expected;
  for (int n = 7; n <= 12; ++n) expected["LINE-00" + std::string(n < 10 ? "0" : "") + std::to_string(n)] = "";
  for (auto& [serial, station] : expected) station = station_of.count(serial) ? station_of[serial] : "none";
  std::map<std::string, std::string> cameras = {{serial_shown(command_line.serial_on(1)), "st-cli"},
                                                {serial_shown(window.serial_on(1)), "st-window"},
                                                {serial_shown(window.serial_on(2)), "st-window"},
                                                {serial_shown(shown(1)), "st-multi"},
                                                {serial_shown(shown(2)), "st-multi"}};
  EXPECT_EQ(station_of.size(), 6u) << output;
  for (const auto& [serial, station] : cameras) {
    EXPECT_EQ(expected[serial], station) << serial << ": the camera's serial, burned by " << station;
  }
  // The command-line station's first camera was burned twice: its first
  // serial has its record there too.
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second == "st-cli"; }), 2);
  EXPECT_EQ(line.admin_value("SELECT next_value FROM burnbox.counters"), "LINE-0013");
}

// Two rules of the line that count through the same values hand one serial
// to two cameras of two stations: the second station's log says so, naming
// the first one's record, though its own history never saw the number.
TEST_F(LineStation, ASerialTheLineRecordedForAnotherCameraIsWarnedOf) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0007");
  line.add_counter("serial-b.txt", "LINE-****", "LINE-0007");
  line_station(line.station_conninfo("bench"));
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(contains(output, "Warning: serial number")) << output;
  const std::string first_job = line.admin_value("SELECT job_id FROM burnbox.burns");

  rule_file("serial-b.txt", "LINE-****", "LINE-0007");
  const OtherStation b = other_station(env, "bench-2",
                                       "[SETTING]\nBIN=cam.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n"
                                       "iSFile=serial-b.txt\n[LINE]\nConnection=" +
                                           line.station_conninfo("bench") + "\nStation=bench-2\n");
  b.sim({"plug", "--port", "1", "--family", "k"});
  ASSERT_EQ(b.run({"-s", "cam.bin"}, output), 0) << output;
  EXPECT_TRUE(contains(output,
                       "Warning: serial number \"LINE-0007\" was recorded on the line for another camera "
                       "too (job " +
                           first_job + " of station bench-1"))
      << output;
  EXPECT_EQ(serial_shown(b.serial_on(1)), "LINE-0007");

  ASSERT_EQ(b.run({"-s", "cam.bin"}, output), 0) << output;
  EXPECT_EQ(serial_shown(b.serial_on(1)), "LINE-0008");
  EXPECT_FALSE(contains(output, "Warning: serial number")) << output;
}

// The same in a multi-camera batch: the port whose camera got the other
// station's serial is warned of, in the batch's log, and only that port.
TEST_F(LineStation, ABatchPortsSerialTheLineRecordedForAnotherCameraIsWarnedOf) {
  line.add_counter("iSerialNumber.txt", "LINE-****", "LINE-0007");
  line.add_counter("serial-b.txt", "LINE-****", "LINE-0007");
  const OtherStation a = other_station(env, "bench-1",
                                       "[SETTING]\nBIN=cam.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n"
                                       "[LINE]\nConnection=" +
                                           line.station_conninfo("bench") + "\nStation=bench-1\n");
  a.sim({"plug", "--port", "1", "--family", "k"});
  std::string output;
  ASSERT_EQ(a.run({"-s", "cam.bin"}, output), 0) << output;
  const std::string first_job = line.admin_value("SELECT job_id FROM burnbox.burns");

  rule_file("serial-b.txt", "LINE-****", "LINE-0007");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=2\n[STRING]\niSBurn=1\niSAutoPlus=1\n"
      "iSBurnRuleType=1\niSFile=serial-b.txt\n[LINE]\nConnection=" +
      line.station_conninfo("multi") + "\nStation=multi-1\n");
  sim("unplug", {"--port", "1"});
  learn({1, 2});
  plug(1, "h");
  plug(2, "k");
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  EXPECT_EQ(serial_shown(shown(1)), "LINE-0007") << shown(1);
  EXPECT_EQ(serial_shown(shown(2)), "LINE-0008") << shown(2);
  EXPECT_TRUE(contains(output,
                       "Camera No. 01: Warning: serial number \"LINE-0007\" was recorded on the line for another "
                       "camera too (job " +
                           first_job + " of station bench-1"))
      << output;
  EXPECT_FALSE(contains(output, "Camera No. 02: Warning: serial number")) << output;
}

TEST_F(LineStation, AConnectionWithAPasswordIsRefusedWithoutShowingIt) {
  line_station("host=/run/postgresql dbname=line user=st password=hunter2");
  std::string output;
  EXPECT_NE(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(output, "carries a password")) << output;
  EXPECT_FALSE(contains(output, "hunter2")) << output;
  EXPECT_EQ(burnbox({"--history", "--line"}, &output), 78) << output;
  EXPECT_FALSE(contains(output, "hunter2")) << output;
}

}  // namespace
}  // namespace burnbox::e2e
