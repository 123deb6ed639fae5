// The parallel-flash variant of the multi-camera burn: one preparation
// thread brings every port's camera into its loader and decides the stage
// marks of its session, then timer 2309 starts all parallel downloads
// together.
#include <cstdio>

#include "base/clock.h"
#include "base/discard.h"
#include "base/job_timeline.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "camera/count_cameras.h"
#include "camera/register_map.h"
#include "download/boot_block_marks.h"
#include "download/write_range.h"
#include "families/facts_registry.h"
#include "families/parallel_flash/download_staged_parallel_flash.h"
#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"
#include "flash/flash_type_table.h"
#include "flash/parallel_read.h"
#include "image/image_view.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"

namespace burnbox::multi {
namespace {

constexpr uint32_t kStringBlockStart = 0xE000;
constexpr uint32_t kStringBlockEnd = 0xF000;
constexpr uint16_t kOldLoaderBcd = 0xBEF0;
constexpr uint32_t kAfterLoaderRequestMs = 100;
constexpr uint32_t kBeforeRecountMs = 1000;
constexpr uint32_t kAfterBootBlockMs = 1000;
constexpr uint32_t kStartDelayMs = 1000;
constexpr uint32_t kPollMs = 200;
// The image's own marker of a boot block in front of the application.
constexpr uint8_t kBootBlockMarker[] = {'Q', 'V', 'X'};
constexpr size_t kBootBlockMarkerAt = 0x2000;

bool loader_keeps_string_block(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == maker_ids().reference_pid && id.bcd_device >= kOldLoaderBcd;
}

}  // namespace

void MultiWindow::start_parallel_preparation() {
  clock::sleep_ms(100);
  preparing_ = true;
  preparer_ = std::thread([this] {
    prepare_parallel_flash();
    preparing_ = false;
  });
  clock::sleep_ms(10);
}

void MultiWindow::prepare_parallel_flash() {
  std::array<ParallelPrep, kPortCount> prep{};
  for (int row = 0; row < kPortCount; ++row) {
    if (rows_.jobs[static_cast<size_t>(row)].state.load() == kPortReady)
      enter_loader(row, prep[static_cast<size_t>(row)]);
    if (batch_.stopping()) return;
  }
  if (!batch_.pause_ms(kBeforeRecountMs)) return;
  batch_.recount_cameras(false);
  for (int row = 0; row < kPortCount; ++row) {
    if (batch_.stopping()) return;
    PortJob& job = rows_.jobs[static_cast<size_t>(row)];
    if (job.state.load() != kPortReady) continue;
    if (!rebind_prepared_row(row, prep[static_cast<size_t>(row)], false)) {
      fail_prepared_row(row);
      continue;
    }
    job.progress = 0;
    job.state = kPortPrepared;
    job.done = 0;
    decide_mode_bytes(row, prep[static_cast<size_t>(row)]);
  }
  update_port_rows();
  show_log();
  on_ui([this] { window_->set_timer(ids::kParallelTimer, kStartDelayMs); });
}

// First pass: the string block goes into the flash while the application
// still runs, then the camera is asked to restart into its loader.
void MultiWindow::enter_loader(int row, ParallelPrep& prep) {
  PortJob& job = rows_.jobs[static_cast<size_t>(row)];
  flash::XuLink* link = job.fc != nullptr ? job.fc->link() : nullptr;
  if (link == nullptr) return;
  camera::CameraIdentity identity;
  discard(job.cam->read_identity(identity), "an unread identity is not found again, and the port fails");
  prep.hub = identity.hub_id;
  prep.port = identity.port;
  const flash::FlashType type = job.flash_type;
  if (settings_.parallel_flash.string_location != 1 && type != flash::kFlashTypeUnknown &&
      !loader_keeps_string_block(identity)) {
    const bool written = download::write_range(*link, job.second_image, type, kStringBlockStart, kStringBlockEnd,
                                               flash::ignored_progress()) == kOk;
    append_log(written ? "update flash ok\r\n" : "update flash fail!\r\n");
    // Burned without its block, the camera would lack the ids and strings
    // its row shows: the port fails before its camera enters its loader.
    if (!written) {
      append_log("Port " + std::to_string(row + 1) + ": string block write failed, the image is not burned.\r\n");
      fail_prepared_row(row);
      return;
    }
  }
  discard(flash::read_bytes(*link, 0, 2, prep.first_bytes), "a failed read leaves the bytes that need no step");
  discard(link->read_register(camera::reg::kBootRequest, prep.reg20d0),
          "a failed read keeps the value that needs no step");
  prep.switch_read = link->read_register(camera::reg::kBootBlockSwitch, prep.boot_switch) == kOk;
  const uint8_t enter = 1;
  discard(link->put_property(protocol::XU_ISP_ENABLE, 1, &enter),
          "the download that follows fails when programming mode was not entered");
  clock::sleep_ms(kAfterLoaderRequestMs);
}

// The camera restarted as a new device: it is bound to its row again by its
// hub port, the list the recount left searched first unless `count_first`.
bool MultiWindow::rebind_prepared_row(int row, const ParallelPrep& prep, bool count_first) {
  return scan_.rebind_after_restart(row, prep.hub, prep.port, count_first,
                                    [this](uint32_t ms) { return batch_.pause_ms(ms); });
}

// The loader session's marks, decided as the single-camera window decides
// them, from this window's own boot-block marker in the image. When the boot
// block has to go in first, it is programmed in a session of its own and the
// camera found again.
void MultiWindow::decide_mode_bytes(int row, const ParallelPrep& prep) {
  PortJob& job = rows_.jobs[static_cast<size_t>(row)];
  flash::FlashCamera& fc = *job.fc;
  flash::XuLink* link = fc.link();
  if (link == nullptr) return;
  std::vector<uint8_t> head(download::kBootHeadRead, 0xFF);
  if (!flash::read_parallel(*link, head, static_cast<uint32_t>(head.size()))) head.assign(head.size(), 0xFF);
  const download::CameraBoot boot = download::camera_boot(head);
  camera::CameraIdentity identity;
  discard(job.cam->read_identity(identity), "an unread identity is not found again, and the port fails");

  std::span<uint8_t> image(job.image.data(), static_cast<size_t>(std::max(job.image_length, 0)));
  const bool marked = image::ImageView(image).matches(kBootBlockMarkerAt, kBootBlockMarker);
  download::BootVersion version;
  if (marked) {
    image::ImageResult refreshed = download::refresh_boot_block(image, fc.assets, fc.real_hardware(), version);
    if (!refreshed.ok()) {
      append_log(refreshed.message + "\r\n");
      job.image_length = 0;  // the download then fails and the port ends in 27
    }
  }
  download::StageMarks marks = download::decide_stage_marks(marked, version, boot, identity);
  download::apply_boot_switch(*link, download::boot_switch(marks, prep.switch_read, prep.reg20d0, prep.first_bytes),
                              prep.boot_switch);
  uint8_t flag = 0;
  if (download::boot_block_first(marks) && job.image_length > 0) {
    flash::DownloadReport scratch;
    std::span<uint8_t> block = image.first(std::min(image.size(), size_t{flash::kBootBlockSize}));
    flash::DownloadJob boot_job{.image = block, .flash_type = flash::kFlashTypeParallel16};
    scratch.attach(boot_job);
    // The loader's checksum alone does not show that the boot block was
    // programmed: a failed download fails the port.
    if (to_code(families::parallel_flash::download_staged_parallel_flash(fc, boot_job, marks.stage, marks.image)) !=
        kOk) {
      append_log("Port " + std::to_string(row + 1) + ": boot block download fail!\r\n");
      fail_prepared_row(row);
      return;
    }
    clock::sleep_ms(kAfterBootBlockMs);
    if (!rebind_prepared_row(row, prep, true)) {
      fail_prepared_row(row);
      return;
    }
    discard(job.cam->read_identity(identity), "an unread identity is not found again, and the port fails");
    marks.stage = download::stage_mark_after_boot_block(boot, identity);
    flag = 1;
  }
  job.mode_bytes[0] = static_cast<uint8_t>(marks.stage);
  job.mode_bytes[1] = static_cast<uint8_t>(marks.image);
  job.mode_bytes[2] = flag;
  job.prepared = 1;
  job.progress = 0;
  job.state = kPortPrepared;
  job.done = 0;
}

// A port whose preparation failed ends its download at once, failed.
void MultiWindow::fail_prepared_row(int row) {
  PortJob& job = rows_.jobs[static_cast<size_t>(row)];
  job.progress = 100;
  job.state = kPortError;
  job.done = 1;
  job.download_ended = true;
}

// Timer 2309: the downloads start together once every port is prepared. A
// port whose preparation failed does not hold the others back.
void MultiWindow::on_parallel_timer() {
  window_->kill_timer(ids::kParallelTimer);
  if (batch_.stopping()) return;
  bool waiting = preparing_.load();
  for (int row = 0; row < kPortCount; ++row) {
    if (rows_.taking_part[static_cast<size_t>(row)] &&
        rows_.jobs[static_cast<size_t>(row)].state.load() == kPortReady) {
      waiting = true;
    }
  }
  if (waiting) {
    window_->set_timer(ids::kParallelTimer, kPollMs);
    return;
  }
  mode_ = kModeBurning;
  for (int row = 0; row < kPortCount; ++row) {
    PortJob& job = rows_.jobs[static_cast<size_t>(row)];
    if (!rows_.taking_part[static_cast<size_t>(row)] || job.state.load() != kPortPrepared) continue;
    burner_.store(job);
    batch_.add_worker([this, &job] {
      timeline::ThreadTimeline timed(&job.record.timeline());
      timeline::enter(timeline::Phase::kEraseProgram);
      const Status result = burner_.download_parallel(job);
      if (result == kOk) job.progress = 100;
      job.state = result == kOk ? kPortComplete : kPortError;
      job.mode_bytes[0] = 'P';
      job.mode_bytes[1] = 'P';
      job.mode_bytes[2] = 0;
      job.download_ended = true;
    });
  }
}

}  // namespace burnbox::multi
