#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/family_code.h"
#include "single/download_walk.h"

namespace burnbox::single {

// The counts of a flash stress test: the same camera downloaded again and
// again, its flash read back and compared with the image after each run.
class StressTest {
 public:
  // Starts a test of the count the operator typed (a signed decimal number
  // and nothing else) on the camera of list row `row`; false when the text
  // is no count.
  bool start(const std::string& times_text, int row, HubPort camera = {});
  // Counts from zero again; a cancel holds until the next start.
  void reset();
  void cancel() { cancelled_ = true; }

  bool cancelled() const { return cancelled_; }
  // A download of the test has run (the window's button then cancels it).
  bool under_way() const { return downloads_ >= 1; }
  bool wants_download() const { return downloads_ < times_; }
  // A download has not been compared yet.
  bool wants_compare() const { return compared_ < downloads_; }
  void download_started() { ++downloads_; }
  void compared(bool matched) {
    ++compared_;
    if (!matched) ++compare_failures_;
  }
  // The log box is cleared every fifty downloads, so that a long test does
  // not fill the machine's memory.
  bool log_clear_due() const;

  int times() const { return times_; }
  int downloads() const { return downloads_; }
  // Compares whose flash did not hold what the download wrote, since the
  // start; kept after the test ends, for the operator to read.
  int compare_failures() const { return compare_failures_; }
  // "3 / ", and how many of the compares failed when any did.
  std::string progress_text() const;
  int row() const { return row_; }
  // Where the tested camera is plugged in: the list is rebuilt after every
  // download, and the camera may come back at another row.
  const HubPort& camera() const { return camera_; }
  // True the first time the camera is missed since it was last found.
  bool note_camera_missing() { return !std::exchange(camera_missing_, true); }
  void camera_found() { camera_missing_ = false; }

 private:
  int times_ = 0;
  int downloads_ = 0;
  int compared_ = 0;
  int compare_failures_ = 0;
  bool cancelled_ = false;
  int row_ = 0;
  HubPort camera_;
  bool camera_missing_ = false;
};

// What one compare of a stress cycle found.
struct StressCompareOutcome {
  bool matched = false;
  // The flash of a failed compare could be written to its dump file (or
  // none was asked for).
  bool dump_written = true;
  // For the operator: the failure and its last difference.
  std::string detail;
};

// The offset of the last byte where `flash` differs from `image` over the
// image's length, -1 when none does. Bytes the camera changes on its own
// (per family; from `serial_area()` on for the plain families, read only for
// them) are not compared. `text` tells the last difference for the stress log.
int last_flash_difference(std::vector<uint8_t> flash, const std::vector<uint8_t>& image, camera::FamilyCode family,
                          const std::function<uint32_t()>& serial_area, std::string& text);

}  // namespace burnbox::single
