#include "single/background_flash_read.h"

#include "single/engine_calls.h"

namespace burnbox::single {
namespace {

constexpr size_t kFlashHeadSize = 0x10000;

}  // namespace

void BackgroundFlashRead::start(WindowCamera* cam, flash::FlashType type, bool needed) {
  finish();
  ready_ = !needed;
  head_.assign(kFlashHeadSize, 0);
  if (ready_) return;
  thread_ = std::thread([this, cam, type] {
    // Only the read's end is waited for; the head's bytes are not used.
    (void)engine::read_flash(*cam, head_, type, kFlashHeadSize);
    ready_ = true;
  });
}

void BackgroundFlashRead::finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace burnbox::single
