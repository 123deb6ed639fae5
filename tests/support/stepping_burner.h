#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/status.h"
#include "camera/family_code.h"
#include "multi/port_burner.h"
#include "multi/port_job.h"

namespace burnbox::testing {

// A burner that runs the flash layer and lets a test step in after a port's
// download or before its verify, as a camera dropping off the bus or a flash
// going bad would.
class SteppingBurner : public multi::PortBurner {
 public:
  std::function<void(multi::PortJob&)> after_download;
  std::function<void(multi::PortJob&)> before_verify;

  flash::FlashType flash_type(multi::PortJob& job) override { return real_->flash_type(job); }
  void store(multi::PortJob& job) override { real_->store(job); }
  Status download(multi::PortJob& job) override {
    Status result = real_->download(job);
    if (after_download) after_download(job);
    return result;
  }
  Status download_parallel(multi::PortJob& job) override {
    Status result = real_->download_parallel(job);
    if (after_download) after_download(job);
    return result;
  }
  bool verify(multi::PortJob& job, camera::FamilyCode family) override {
    if (before_verify) before_verify(job);
    const bool equal = real_->verify(job, family);
    std::lock_guard lock(mutex_);
    verified_[job.port_index] = equal;
    return equal;
  }
  // What verify answered for the port (row index), if it ran.
  std::optional<bool> verified(int row) {
    std::lock_guard lock(mutex_);
    auto at = verified_.find(row);
    return at == verified_.end() ? std::nullopt : std::optional<bool>(at->second);
  }

 private:
  std::unique_ptr<multi::PortBurner> real_ = multi::make_port_burner();
  std::mutex mutex_;
  std::map<int, bool> verified_;
};

// A step for `before_verify`: the flash of the port at `port_index` (row
// index) loses 16 bytes of its image at 0x1000, as a flash going bad would.
std::function<void(multi::PortJob&)> spoil_flash_of_port(int port_index);

}  // namespace burnbox::testing
