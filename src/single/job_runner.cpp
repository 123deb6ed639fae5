#include "single/job_runner.h"

#include "base/job_timeline.h"
#include "base/text.h"
#include "single/window_controls.h"

// A job from its begin to its worker's end: what it hands the worker, what
// it takes back when the worker has ended, and the close that waits for it.
namespace burnbox::single {
namespace {

constexpr uint32_t kProgressMs = 100;
constexpr uint32_t kJobStartPauseMs = 100;

}  // namespace

SingleJobRunner::SingleJobRunner(JobRunnerHost& host, WindowState state, WindowSequence& sequence,
                                 WindowDownloadWalk& walk)
    : host_(host), state_(state), sequence_(sequence), walk_(walk) {}

SingleJobRunner::~SingleJobRunner() { join(); }

void SingleJobRunner::join() {
  worker_.join();
  line_take_.join();
}

bool SingleJobRunner::under_way() const {
  return view_->timer_running(timers::kSettle) || worker_.running() || camera_lock_.has_value();
}

WindowJobRecord::Window SingleJobRunner::record_window() {
  return {.log = [this](const std::string& text) { host_.log(text); },
          .record_mode = [this] { return host_.record_mode(); },
          .exit_code = [this] { return state_.exit_code.load(); },
          .ids_image_gives = [this](std::span<const uint8_t> bytes) { return host_.ids_image_gives(bytes); }};
}

JobSetup SingleJobRunner::job_setup() {
  const CameraSelection& selection = state_.selection;
  return {.camera = selection.camera,
          .image = state_.image.file.bytes,
          .flash_type = state_.flash_type,
          .sf_type = state_.job_flash_type,
          .family = state_.family,
          .identity = selection.identity,
          .selected_vid = selection.vid,
          .selected_pid = selection.pid,
          .rework = state_.rework,
          .settings = state_.settings,
          .string_block = state_.image.string_block,
          .record_mode = host_.record_mode(),
          .start_time = start_time_};
}

void SingleJobRunner::take_back_results() {
  const JobSetup& ended = worker_.setup();
  if (ended.camera == nullptr) return;
  state_.selection.camera = ended.camera;
  state_.flash_type = ended.flash_type;
  state_.job_flash_type = ended.sf_type;
  state_.selection.identity = ended.identity;
  if (ended.came_back) show_ids_it_came_back_with();
  burned_image_ = ended.image;
  // A part that only takes a download after a restart into the boot code
  // stays marked so for the jobs after this one.
  state_.settings.burn.rom_burn = ended.settings.burn.rom_burn;
}

// The camera's ids in the window are a fact about the camera: after its
// restart they are those it came back with, until it is selected again.
void SingleJobRunner::show_ids_it_came_back_with() {
  show_camera_ids(*view_, state_.selection);
  colour_mismatches(*view_, state_.flash_type, state_.image, state_.selection);
}

void SingleJobRunner::begin() {
  host_.show_log();
  // The last job's verdict, and the preview's after it, are not this one's.
  host_.clear_verdict();
  log_from_ = state_.log.size();
  host_.job_begins();
  reports_.set_succeeded(false);
  after_pause(kJobStartPauseMs, [this] { start_worker(); });
}

void SingleJobRunner::start_worker() {
  worker_.join();
  record_.note_camera(state_.selection, state_.family, state_.flash_type, host_.camera_texts(), state_.image);
  record_.open([this] { run_worker(); });
}

void SingleJobRunner::run_worker() {
  // The worker books its phases and sleeps on the job's timeline as well as
  // on the run's.
  timeline::ThreadTimeline timed(&record_.timeline());
  worker_.start(job_setup(), reports_);
  for (int id : {ids::kDownload, ids::kPreview, ids::kRework, ids::kCameraList, ids::kDump}) {
    view_->set_enabled(id, false);
  }
  view_->set_progress(ids::kProgress, 0);
  view_->set_timer(timers::kProgress, kProgressMs);
}

void SingleJobRunner::on_progress_timer() {
  if (!worker_.done()) {
    host_.show_progress(worker_.percentage());
    return;
  }
  complete();
}

void SingleJobRunner::on_settle_timer() {
  view_->kill_timer(timers::kSettle);
  // The job is over and its camera back: another process may take it now.
  camera_lock_.reset();
  host_.job_settled(reports_.succeeded());
}

bool SingleJobRunner::close_after_job() {
  if (!record_.writing()) return false;
  view_->kill_timer(timers::kProgress);
  record_.finish_after_close(
      [this] {
        worker_.join();
        record_.note_result(worker_.setup(), state_.image.string_block);
        return worker_.succeeded();
      },
      [this] { host_.end_process(state_.exit_code, "stopped during the job"); });
  return true;
}

// A failure's detail: what failed, then the last of the lines the job itself
// logged (why), or where its progress stopped when it logged nothing.
std::string SingleJobRunner::failure_detail(const std::string& outcome, const std::string& lines) const {
  if (lines.empty()) return outcome + format("\nstopped at %d%%", worker_.percentage());
  const size_t last = lines.rfind("; ");
  return outcome + "\n" + (last == std::string::npos ? lines : lines.substr(last + 2));
}

}  // namespace burnbox::single
