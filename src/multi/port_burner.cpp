#include "multi/port_burner.h"

#include "base/trace.h"
#include "camera/camera.h"
#include "flash/channel_link.h"
#include "flash/engine_state.h"
#include "flash/flash_detection.h"
#include "multi/port_job.h"

namespace burnbox::multi {
namespace {

class DetectingBurner final : public PortBurner {
 public:
  uint8_t flash_type(camera::camera& cam) override {
    if (!cam.engine || cam.engine->channel == nullptr) return 120;
    flash::ChannelLink link(*cam.engine->channel);
    flash::EngineState state;
    return flash::detect_flash_type(link, state);
  }
  Status download(PortJob& job) override {
    trace("multi: no download procedure for port %d\n", job.port_index + 1);
    return kFail;
  }
  bool verify(PortJob&) override { return false; }
};

}  // namespace

std::unique_ptr<PortBurner> make_port_burner() { return std::make_unique<DetectingBurner>(); }

}  // namespace burnbox::multi
