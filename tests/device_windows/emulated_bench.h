#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/windows/com_apartment.h"
#include "sim/bench_port.h"
#include "sim/filter_link.h"
#include "support/bench_verb.h"
#include "support/test_env.h"

namespace burnbox::device::windows_backend::testing {

// A bench of the test's own whose cameras the system shows: entries of the
// video input category and device nodes, their filters made by a class
// factory registered in this process that answers from the bench over the
// filter wire. Cameras are plugged with the burnbox-sim verbs before
// start(); everything registered is removed at the end.
class EmulatedBenchTest : public burnbox::testing::EnvTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  int sim(std::vector<std::string> args) { return burnbox::testing::run_bench_verb(env.bench(), std::move(args)); }
  // Opens the bench and registers its cameras.
  void start();
  // Registers the bench's cameras as they are now (after a plug or unplug).
  void register_again();
  sim::BenchPort& port() { return *port_; }
  // The greeted link to the bench, as the emulated filters reach it.
  std::shared_ptr<sim::FilterLink> link() { return link_; }

 private:
  ComApartment apartment_;
  std::unique_ptr<sim::BenchPort> port_;
  std::shared_ptr<sim::LocalFilterLink> link_;
  unsigned long cookie_ = 0;
};

}  // namespace burnbox::device::windows_backend::testing
