#include "camera/camera_list.h"

namespace burnbox::camera {

bool CameraList::filled() const {
  std::lock_guard lock(mutex_);
  return filled_;
}

size_t CameraList::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<CameraListEntry> CameraList::entry(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
  return entries_[static_cast<size_t>(index)];
}

std::vector<CameraListEntry> CameraList::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void CameraList::replace(std::vector<CameraListEntry> entries) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
  // Set for an empty vector too, so a count that found nothing still reads as filled.
  filled_ = true;
}

std::vector<CameraListEntry> CameraList::held_elsewhere() const {
  std::lock_guard lock(mutex_);
  return held_elsewhere_;
}

void CameraList::set_held_elsewhere(std::vector<CameraListEntry> entries) {
  std::lock_guard lock(mutex_);
  held_elsewhere_ = std::move(entries);
}

}  // namespace burnbox::camera
