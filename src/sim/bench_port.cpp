/*
 * Drives a bench folder as a device port. Opening takes the driver lock, loads the description,
 * builds the cameras and then starts one watcher thread. That thread sleeps until the folder
 * changes, a camera's next timed change falls due or wake() is called; it then reloads if needed,
 * collects the cameras' bus changes, publishes their states and calls the listener. Callers'
 * threads share the cameras with it through the state's mutex, which is released before events are
 * delivered.
 */
#include "sim/bench_port.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "base/trace.h"
#include "sim/bench_filter.h"
#include "sim/bench_hub.h"
#include "sim/synthetic_video.h"

namespace burnbox::sim {

namespace fs = std::filesystem;

namespace {

// Settings that make a different camera, not the same one with other faults.
bool same_hardware(const CameraConfig& a, const CameraConfig& b) {
  // Faults, trace and description line are left out because reload() carries those over to the
  // existing camera. The register counts are compared before std::equal, which would otherwise
  // read past a shorter second list; the same registers in another order count as different
  // hardware.
  return a.hub == b.hub && a.port == b.port && a.chip == b.chip && a.flash_file == b.flash_file &&
         a.part.type == b.part.type && a.part.size == b.part.size && a.part.id_9f == b.part.id_9f &&
         a.part.command_class == b.part.command_class && a.block == b.block && a.transport == b.transport &&
         a.xu == b.xu && a.second_function == b.second_function && a.virtual_camera == b.virtual_camera &&
         a.setup_class == b.setup_class && a.sizes == b.sizes && a.registers.size() == b.registers.size() &&
         std::equal(a.registers.begin(), a.registers.end(), b.registers.begin(),
                    [](const RegisterValue& x, const RegisterValue& y) {
                      return x.address == y.address && x.value == y.value;
                    });
}

std::string read_pid(const fs::path& lock_file) {
  std::ifstream in(lock_file);
  std::string pid;
  in >> pid;
  return pid;
}

// Power is tested first, so an unpowered camera reads "off" whether or not it is present; the boot
// state counts only for one that is powered and present.
std::string_view state_word(const SimCamera::Snapshot& s) {
  if (!s.powered) return "off";
  if (!s.present) return "restarting";
  return enum_name(kBootStateNames, s.state);
}

}  // namespace

std::unique_ptr<device::DevicePort> open_bench(const fs::path& dir, std::string& error) {
  return BenchPort::open(dir, error);
}

std::unique_ptr<BenchPort> BenchPort::open(const fs::path& dir, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = dir.string() + ": no such bench folder";
    return nullptr;
  }
  std::string lock_error;
  fs::path lock_file = dir / kDriverLockFile;
  std::unique_ptr<FileLock> lock = FileLock::take(lock_file, false, lock_error);
  if (!lock) {
    std::string pid = read_pid(lock_file);
    error =
        dir.string() + ": the bench is driven by another burnbox process" + (pid.empty() ? "" : " (pid " + pid + ")");
    return nullptr;
  }
  {
    // Written only once the lock is held, or it would wipe the pid of the process that has it. A
    // process turned away reads this pid for its message.
    std::ofstream mark(lock_file, std::ios::trunc);
    mark << ::getpid() << "\n";
  }
  // Taken before the description is read and before the watcher starts
  // (which may be late on a loaded machine), so that a change made meanwhile
  // is seen as one.
  const DescriptionStamp stamp = description_stamp(dir);
  std::optional<BenchDescription> bench = load_bench(dir, error);
  if (!bench) return nullptr;

  // From here the port owns the lock, so a failed return below releases it through the destructor,
  // which therefore has to cope with a watcher that never started.
  std::unique_ptr<BenchPort> port(new BenchPort(dir, std::move(lock)));
  // Opened before the cameras are added, because logs_for() hands `bench_log_` to each of them. An
  // empty variable counts as unset.
  if (const char* trace_file = std::getenv("BURNBOX_BENCH_TRACE"); trace_file != nullptr && *trace_file != '\0') {
    port->bench_log_ = TransferLog::open(trace_file, error);
    if (!port->bench_log_) return nullptr;
  }
  {
    std::lock_guard lock_state(port->state_->mutex);
    port->state_->description = *bench;
    for (const CameraConfig& c : bench->cameras) {
      // A camera that cannot be added fails the whole opening, whereas reload() leaves it out and
      // goes on.
      if (!port->add_camera(c, error)) return nullptr;
    }
    // Cameras already on the bench were there before this process: no events.
    for (auto& [id, camera] : port->state_->cameras) {
      if (camera.sim) camera.sim->take_changes();
    }
  }
#ifdef _WIN32
  port->change_notification_ = ::FindFirstChangeNotificationW(
      dir.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (port->change_notification_ == INVALID_HANDLE_VALUE) port->change_notification_ = nullptr;
  // An auto-reset event: the wait that sees it also clears it.
  port->wake_event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
#else
  // Non-blocking, because wait_for_change() reads until nothing is left and would otherwise hang
  // on the last read.
  port->inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (port->inotify_fd_ >= 0) {
    ::inotify_add_watch(port->inotify_fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
  }
  port->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
  // Done before the thread exists, since `published_` has no lock and belongs to the watcher
  // afterwards.
  port->publish_states();
  // Started last, when the fields it uses are set. The raw pointer stays good because the
  // destructor joins the thread.
  port->watcher_ = std::thread([p = port.get(), stamp] { p->watch(stamp); });
  return port;
}

BenchPort::BenchPort(fs::path dir, std::unique_ptr<FileLock> lock)
    : state_(std::make_shared<BenchState>()), lock_(std::move(lock)) {
  state_->dir = std::move(dir);
}

BenchPort::~BenchPort() {
  // The flag is set before the wake-up; the other way round, the watcher could wake, find it still
  // false and wait once more. The join happens without the state's mutex, which the watcher needs
  // to finish its round.
  stopping_ = true;
  wake();
  if (watcher_.joinable()) watcher_.join();
  {
    std::lock_guard lock(state_->mutex);
    // Cameras are shared through state() and can outlive the port, so the callback that captures
    // `this` must be taken out of them.
    for (auto& [id, camera] : state_->cameras) {
      if (camera.sim) {
        camera.sim->on_schedule(nullptr);
        camera.sim->on_protection_change(nullptr);
      }
    }
  }
  std::error_code ignored;
  // Removed after the join, so the watcher cannot write it again, and before the lock is released
  // with the members, so the next driver's file is not the one deleted.
  fs::remove(state_->dir / kStateFile, ignored);
#ifdef _WIN32
  if (change_notification_ != nullptr) ::FindCloseChangeNotification(change_notification_);
  if (wake_event_ != nullptr) ::CloseHandle(wake_event_);
#else
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
#endif
}

#ifdef _WIN32
void BenchPort::wake() {
  if (wake_event_ != nullptr) ::SetEvent(wake_event_);
}

// Any change in the bench folder counts: the time stamp check that follows
// tells whether the description itself changed.
bool BenchPort::wait_for_change(clock::Duration timeout) {
  HANDLE handles[2];
  DWORD count = 0;
  if (wake_event_ != nullptr) handles[count++] = wake_event_;
  if (change_notification_ != nullptr) handles[count++] = change_notification_;
  // Rounded up: 0.4 ms becomes 1 ms, where rounding down to 0 would spin until the deadline.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  DWORD wait_ms = static_cast<DWORD>(std::max<int64_t>(ms, 0));
  if (count == 0) {
    ::Sleep(wait_ms);
    return false;
  }
  // The change handle has to be re-armed after it fires before it can report another change.
  DWORD which = ::WaitForMultipleObjects(count, handles, FALSE, wait_ms);
  if (which >= WAIT_OBJECT_0 && which < WAIT_OBJECT_0 + count &&
      handles[which - WAIT_OBJECT_0] == change_notification_) {
    ::FindNextChangeNotification(change_notification_);
  }
  return false;
}
#else
void BenchPort::wake() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

bool BenchPort::wait_for_change(clock::Duration timeout) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // ppoll skips negative descriptors, so if neither could be opened this is a plain sleep for the
  // timeout.
  pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  ::ppoll(fds, 2, &ts, nullptr);
  if (stopping_) return false;

  bool changed = false;
  if (inotify_fd_ >= 0 && (fds[0].revents & POLLIN) != 0) {
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(inotify_fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buffer + at);
        // The port's own state file is written in this folder too, so only events naming the
        // description count. An event without a name has `len` 0.
        if (e->len > 0 && std::strcmp(e->name, kDescriptionFile) == 0) changed = true;
        // Records vary in length: a fixed header followed by `len` bytes of name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
  if (wake_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
    // Reading resets the counter, however many wake-ups it gathered; left unread, it would end the
    // next wait at once.
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
  }
  return changed;
}
#endif

std::vector<std::shared_ptr<TransferLog>> BenchPort::logs_for(const CameraConfig& config) {
  std::vector<std::shared_ptr<TransferLog>> logs;
  if (bench_log_) logs.push_back(bench_log_);
  if (config.trace.empty()) return logs;
  fs::path file = fs::path(config.trace).is_absolute() ? fs::path(config.trace) : state_->dir / config.trace;
  // Weak entries let cameras that name the same file share one log while some user keeps it alive,
  // and let it close afterwards. A first lookup creates an empty entry, which locks to null.
  std::shared_ptr<TransferLog> log = logs_[file.string()].lock();
  if (!log) {
    std::string error;
    log = TransferLog::open(file, error);
    if (!log) {
      trace("bench: %s\n", error.c_str());
      return logs;
    }
    logs_[file.string()] = log;
  }
  // When the camera's trace is the bench-wide file under another spelling, it is not added twice,
  // so transfers are not recorded double.
  if (!bench_log_ || fs::weakly_canonical(bench_log_->file()) != fs::weakly_canonical(file)) logs.push_back(log);
  return logs;
}

bool BenchPort::add_camera(const CameraConfig& config, std::string& error) {
  // A software camera has a flash file too, so that it can become a USB one
  // without losing anything; it simply never reaches it.
  std::unique_ptr<FlashMemory> memory =
      FlashMemory::open_file(state_->dir / config.flash_file, config.part.size, error);
  if (!memory) return false;
  CameraConfig effective = config;
  // Bits stored beside the flash file win over the description, so protection set in an earlier
  // run survives.
  if (auto bits = read_protection(state_->dir, config)) effective.protection = *bits;
  BenchCamera camera{effective, std::make_shared<SimCamera>(effective, std::move(memory))};
  camera.sim->set_logs(logs_for(effective));
  // A changed schedule must cut the watcher's sleep short, as its timeout was worked out from the
  // old one. wake() takes no lock, so it can be called with the state's mutex held.
  camera.sim->on_schedule([this] { wake(); });
  fs::path dir = state_->dir;
  camera.sim->on_protection_change([dir, effective](uint8_t bits) { write_protection(dir, effective, bits); });
  state_->cameras[config.id] = std::move(camera);
  return true;
}

void BenchPort::collect_changes(BenchCamera& camera, std::vector<device::DeviceEvent>& events) {
  if (!camera.sim) return;
  // The hub comes from the current description, so reload() has to call this before it replaces
  // that.
  const HubConfig* hub = state_->description.hub(camera.config.hub);
  for (const BusChange& change : camera.sim->take_changes()) {
    if (hub == nullptr || camera.config.virtual_camera) continue;
    for (uint8_t mi : {uint8_t{0}, uint8_t{2}}) {
      if (mi == 2 && !camera.config.second_function) continue;
      // Names come from the change's own generation and identity rather than the camera's present
      // ones, which may have moved on by the time the change is collected.
      CameraNames names = usb_camera_names(*hub, camera.config, change.generation, mi);
      events.push_back(device::DeviceEvent{
          .kind = change.arrival ? device::DeviceEvent::Kind::kArrival : device::DeviceEvent::Kind::kRemoval,
          .function = bench_function(hub, camera.config, names, change.identity, mi, "")});
    }
  }
}

bool BenchPort::reload() {
  std::lock_guard reloading(reload_mutex_);
  std::string error;
  // Read under `reload_mutex_` alone, so file access does not hold up callers waiting for the
  // state's mutex.
  std::optional<BenchDescription> bench = load_bench(state_->dir, error);
  if (!bench) {
    // The watcher tries again and again: each reason is told once.
    if (error != reload_error_) trace("bench: keeping the bench as it was: %s\n", error.c_str());
    reload_error_ = error;
    return false;
  }
  reload_error_.clear();
  std::lock_guard lock(state_->mutex);
  // Events are only queued here, as reload() may run on a caller's thread; the watcher's next
  // process() delivers them.
  std::vector<device::DeviceEvent>& events = pending_;
  auto virtual_event = [&](const CameraConfig& c, device::DeviceEvent::Kind kind) {
    device::UsbVideoFunction function = bench_function(nullptr, c, virtual_camera_names(c), {}, 0, "");
    events.push_back(device::DeviceEvent{.kind = kind, .function = std::move(function)});
  };
  // Gone, or replaced by a different camera on the same id.
  for (auto it = state_->cameras.begin(); it != state_->cameras.end();) {
    const CameraConfig* next = nullptr;
    for (const CameraConfig& c : bench->cameras) {
      if (c.id == it->first) next = &c;
    }
    if (next != nullptr && same_hardware(it->second.config, *next)) {
      ++it;
      continue;
    }
    if (it->second.config.virtual_camera) virtual_event(it->second.config, device::DeviceEvent::Kind::kRemoval);
    if (it->second.sim) {
      // Unplugging first makes the removal available to collect, which must happen before the
      // camera is erased. A camera whose chip changed is dropped here and added anew below, so its
      // removal is queued ahead of news from its successor.
      it->second.sim->unplug();
      collect_changes(it->second, events);
      it->second.sim->on_schedule(nullptr);
    }
    it = state_->cameras.erase(it);
  }
  state_->description = *bench;
  for (const CameraConfig& c : bench->cameras) {
    auto existing = state_->cameras.find(c.id);
    if (existing != state_->cameras.end()) {
      // Starts from the running configuration, not from `c`, whose protection bits may differ from
      // the stored ones that add_camera() put in place.
      CameraConfig updated = existing->second.config;
      updated.faults = c.faults;
      updated.trace = c.trace;
      updated.description_line = c.description_line;
      existing->second.config = updated;
      existing->second.sim->update(updated, logs_for(updated));
      continue;
    }
    if (!add_camera(c, error)) {
      trace("bench: camera %s left out: %s\n", c.label().c_str(), error.c_str());
      continue;
    }
    if (c.virtual_camera) virtual_event(c, device::DeviceEvent::Kind::kArrival);
  }
  return true;
}

void BenchPort::process() {
  std::vector<device::DeviceEvent> events;
  {
    std::lock_guard lock(state_->mutex);
    clock::TimePoint now = clock::now();
    // Events queued by reload() go out ahead of the changes collected below.
    events = std::exchange(pending_, {});
    for (auto& [id, camera] : state_->cameras) {
      // The result is dropped: the call brings the camera up to `now`, so that changes due by then
      // can be collected.
      if (camera.sim) camera.sim->snapshot(now);
      collect_changes(camera, events);
    }
  }
  publish_states();
  // Called with the state's mutex released, since a listener may well list or open cameras, and
  // those methods lock the same non-recursive mutex.
  deliver(events);
}

void BenchPort::publish_states() {
  std::ostringstream text;
  {
    std::lock_guard lock(state_->mutex);
    clock::TimePoint now = clock::now();
    for (auto& [id, camera] : state_->cameras) {
      text << id << " " << (camera.sim ? state_word(camera.sim->snapshot(now)) : "image") << "\n";
    }
  }
  // Without this check each round would rewrite the file and, on Windows, signal a change in the
  // folder and so bring on the next round. After a failed write `published_` keeps the old text,
  // so the next round tries again.
  if (text.str() == published_) return;
  std::string error;
  if (write_file_atomically(state_->dir / kStateFile, text.str(), error)) published_ = text.str();
}

void BenchPort::deliver(const std::vector<device::DeviceEvent>& events) {
  if (events.empty()) return;
  std::lock_guard lock(listener_mutex_);
  if (!listener_) return;
  for (const device::DeviceEvent& e : events) listener_(e);
}

BenchPort::DescriptionStamp BenchPort::description_stamp(const fs::path& dir) {
  fs::path description = dir / kDescriptionFile;
  std::error_code ec;
  // The error code keeps a missing file from throwing; it merely gives another stamp.
  auto time = fs::last_write_time(description, ec);
  auto size = fs::file_size(description, ec);
  return {time.time_since_epoch().count(), size};
}

void BenchPort::watch(DescriptionStamp last_stamp) {
  while (!stopping_) {
    std::optional<clock::TimePoint> deadline;
    {
      std::lock_guard lock(state_->mutex);
      for (auto& [id, camera] : state_->cameras) {
        if (!camera.sim) continue;
        auto next = camera.sim->next_change();
        if (next && (!deadline || *next < *deadline)) deadline = next;
      }
    }
    // Without inotify, or should it miss a rename, the description is looked at twice a second.
    auto wait = std::chrono::milliseconds(500);
    clock::Duration timeout = wait;
    // A change due in 120 ms waits 120 ms, an overdue one does not wait, and one due in 3 s is cut
    // to 500 ms.
    if (deadline) timeout = std::clamp<clock::Duration>(*deadline - clock::now(), clock::Duration::zero(), wait);
    bool changed = wait_for_change(timeout);
    if (stopping_) break;
    // Taken before the reload reads the file, so an edit that lands in between still shows as a
    // new stamp next time.
    DescriptionStamp now_stamp = description_stamp(state_->dir);
    // A description that could not be read is read again the next time round.
    if ((changed || now_stamp != last_stamp) && reload()) last_stamp = now_stamp;
    process();
  }
}

Status BenchPort::list_video_functions(std::vector<device::UsbVideoFunction>& out) {
  out.clear();
  std::lock_guard lock(state_->mutex);
  for (LiveFunction& f : state_->live(clock::now())) out.push_back(std::move(f.function));
  return kOk;
}

std::shared_ptr<device::CaptureFilter> BenchPort::open_controls(const device::UsbVideoFunction& function) {
  std::lock_guard lock(state_->mutex);
  std::optional<LiveFunction> f = state_->find(function.key, clock::now());
  if (!f) return nullptr;
  const CameraConfig& c = f->camera->config;
  // The filter is bound to the generation seen now and shares ownership of the camera, so it does
  // not depend on the map entry that a reload may erase.
  FilterShape shape{.camera = f->camera->sim,
                    .generation = f->snapshot.generation,
                    .interface_number = f->interface_number,
                    .virtual_camera = c.virtual_camera,
                    .transport = c.transport,
                    .xu = c.xu};
  return make_bench_filter(shape);
}

Status BenchPort::open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) {
  out.clear();
  out.push_back(make_bench_root_hub(state_));
  return kOk;
}

std::unique_ptr<device::VideoSource> BenchPort::open_preview(const device::UsbVideoFunction& function) {
  std::lock_guard lock(state_->mutex);
  std::optional<LiveFunction> f = state_->find(function.key, clock::now());
  // Unlike the controls, a preview needs the camera to be running its image.
  if (!f || !f->camera->sim || f->snapshot.state != BootState::kImage) return nullptr;
  return std::make_unique<SyntheticVideo>(f->camera->sim, f->snapshot.generation);
}

void BenchPort::set_event_listener(device::DeviceEventListener listener) {
  // deliver() holds this mutex while it calls the listener, so on another thread this waits for
  // the current batch, and the old listener is not called after it returns.
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

}  // namespace burnbox::sim
