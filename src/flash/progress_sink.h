#pragma once

#include <cstdint>

namespace burnbox::flash {

// Where a download tells how far it is and what it computed, as it goes, on
// the download's own thread.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;

  // The download status (DownloadStatus): the phase it is in or how it ended.
  virtual void on_status(uint8_t status) = 0;
  virtual void on_percentage(uint8_t percentage) = 0;
  // The checksum of what was sent, and the one the device computed of what it
  // wrote.
  virtual void on_checksum(uint8_t checksum) = 0;
  virtual void on_device_checksum(uint8_t checksum) = 0;
  // How many cameras of a batch the loader-driven downloads failed.
  virtual void on_batch_result(uint8_t failures) = 0;
};

// A sink that keeps nothing: a procedure run where nobody watches its
// progress.
ProgressSink& ignored_progress();

}  // namespace burnbox::flash
