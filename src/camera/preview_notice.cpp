/*
 * Holds one process-wide listener and calls it under the mutex that guards its replacement, so a
 * replaced listener is no longer running once set_preview_listener returns. The mutex is not
 * recursive: a listener must call neither function.
 */
#include "camera/preview_notice.h"

#include <mutex>

namespace burnbox::camera {
namespace {

std::mutex& listener_mutex() {
  static std::mutex mutex;
  return mutex;
}

PreviewListener& listener() {
  static PreviewListener installed;
  return installed;
}

}  // namespace

void set_preview_listener(PreviewListener new_listener) {
  std::lock_guard lock(listener_mutex());
  listener() = std::move(new_listener);
}

void notify_preview_changed() {
  std::lock_guard lock(listener_mutex());
  if (listener()) listener()();
}

}  // namespace burnbox::camera
