#include "flash/progress_sink.h"

namespace burnbox::flash {
namespace {

class IgnoredProgress : public ProgressSink {
 public:
  void on_status(uint8_t) override {}
  void on_percentage(uint8_t) override {}
  void on_checksum(uint8_t) override {}
  void on_device_checksum(uint8_t) override {}
  void on_batch_result(uint8_t) override {}
};

}  // namespace

ProgressSink& ignored_progress() {
  static IgnoredProgress ignored;
  return ignored;
}

}  // namespace burnbox::flash
