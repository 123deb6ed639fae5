#include "cmd_bench_fixture.h"

#include "base/discard.h"
#include "camera/count_cameras.h"
#include "definitions/custom_definition_list.h"
#include "sim/bench_port.h"
#include "support/bench_verb.h"

namespace burnbox::flash::testing {

FlashBench::~FlashBench() { close(); }

int FlashBench::sim(std::vector<std::string> args, std::string* output) {
  return burnbox::testing::run_bench_verb(env.bench(), std::move(args), output);
}

void FlashBench::plug_all(const std::vector<std::vector<std::string>>& cameras) {
  std::string output;
  // A failed ASSERT returns from this helper only; the calling test runs on to its own next check.
  ASSERT_EQ(sim({"new"}, &output), 0) << output;
  for (size_t i = 0; i < cameras.size(); ++i) {
    std::vector<std::string> args{"plug", "--port", std::to_string(i + 1)};
    args.insert(args.end(), cameras[i].begin(), cameras[i].end());
    ASSERT_EQ(sim(args, &output), 0) << output;
  }
}

bool FlashBench::open() {
  std::string error;
  port_ = sim::open_bench(env.bench(), error);
  if (port_ == nullptr) {
    ADD_FAILURE() << error;
    return false;
  }
  list_ = std::make_unique<camera::CameraList>(*port_);
  uint32_t count = 0;
  discard(camera::count_cameras(*list_, count), "the cameras the tests open are checked where they open");
  std::vector<camera::CameraListEntry> entries = list_->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    OpenCamera open;
    open.cam = std::make_unique<camera::Camera>(*list_);
    if (open.cam->open(camera::kFamilyAny, static_cast<int>(i)) != kOk) {
      ADD_FAILURE() << "camera " << i << " does not open";
      return false;
    }
    open.link = std::make_unique<ChannelLink>(*open.cam->engine->channel);
    open.state.load_own_definitions = definitions::station_definitions();
    cameras_[entries[i].identity.port] = std::move(open);
  }
  return true;
}

void FlashBench::close() {
  for (auto& [port, open] : cameras_) discard(open.cam->close(), "close always succeeds");
  cameras_.clear();
  list_.reset();
  port_.reset();
}

std::vector<uint8_t> FlashBench::flash_content(uint32_t port) {
  std::filesystem::path out = env.root() / ("flash-" + std::to_string(port) + ".bin");
  std::string output;
  EXPECT_EQ(sim({"read", "--port", std::to_string(port), "--out", out.string()}, &output), 0) << output;
  std::string bytes = burnbox::testing::TestEnv::read_file(out);
  return {bytes.begin(), bytes.end()};
}

}  // namespace burnbox::flash::testing
