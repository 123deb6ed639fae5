#include "download/boot_block_marks.h"

#include <gtest/gtest.h>

#include "base/maker_ids.h"
#include "base/protocol.h"

// The family 'l' session marks both windows decide before a loader download.
namespace burnbox::flash {
namespace {

// The vendor id stays the maker's own, so the cases differ only in product id and bcd.
camera::CameraIdentity identity(uint16_t pid, uint16_t bcd) {
  camera::CameraIdentity id;
  id.vid = maker_ids().maker_vid;
  id.pid = pid;
  id.bcd_device = bcd;
  return id;
}

struct MarkCase {
  const char* what;
  bool marked;
  download::BootVersion image;
  download::BootVersion camera;
  uint16_t pid;
  uint16_t bcd;
  download::StageMarks expected;
  bool boot_block_first;
};

TEST(BootBlockMarks, DecideTheSessionFromImageCameraAndIdentity) {
  const uint16_t loader = protocol::kLoaderPid;
  const uint16_t reference = maker_ids().reference_pid;
  const MarkCase cases[] = {
      {"plain image into an empty loader", false, {}, {0x2016, 1}, loader, protocol::kLoaderBcd, {'P', 0}, false},
      {"newer boot block into an empty loader",
       true,
       {0x2017, 0x0816},
       {0x2016, 1},
       loader,
       protocol::kLoaderBcd,
       {'P', 'R'},
       false},
      {"same boot block into an empty loader",
       true,
       {0x2017, 0x0816},
       {0x2017, 0x0816},
       loader,
       protocol::kLoaderBcd,
       {'P', 'Q'},
       true},
      {"newer boot block into the reference loader",
       true,
       {0x2017, 0x0816},
       {0x2016, 1},
       reference,
       0xBEF1,
       {'Q', 'R'},
       true},
      {"same boot block into the reference loader",
       true,
       {0x2017, 0x0816},
       {0x2017, 0x0816},
       reference,
       0xBEEF,
       {'R', 'Q'},
       false},
      {"plain image into the reference loader",
       false,
       {0x2017, 0x0816},
       {0x2016, 1},
       reference,
       0xBEF1,
       {'Q', 0},
       false},
      {"an old reference loader is no reference",
       true,
       {0x2017, 0x0816},
       {0x2016, 1},
       reference,
       0xBEEE,
       {0, 'R'},
       false},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const download::CameraBoot boot{.bcd = 0x0301, .version = c.camera};
    const download::StageMarks marks = download::decide_stage_marks(c.marked, c.image, boot, identity(c.pid, c.bcd));
    EXPECT_EQ(marks.stage, c.expected.stage);
    EXPECT_EQ(marks.image, c.expected.image);
    EXPECT_EQ(download::boot_block_first(marks), c.boot_block_first);
  }
}

TEST(BootBlockMarks, AfterTheBootBlockAndTheLoaderSwitch) {
  const download::CameraBoot boot{.bcd = 0xBEF0, .version = {0x2016, 1}};
  EXPECT_EQ(download::stage_mark_after_boot_block(boot, identity(maker_ids().reference_pid, 0xBEF1)), 'Q');
  EXPECT_EQ(download::stage_mark_after_boot_block(boot, identity(maker_ids().reference_pid, 0xBEF0)), 'R');
  EXPECT_EQ(download::stage_mark_after_boot_block(boot, identity(protocol::kLoaderPid, protocol::kLoaderBcd)), 'P');

  const uint8_t image_header[2] = {0x89, 0x16};
  const uint8_t other[2] = {0xFF, 0xFF};
  EXPECT_EQ(download::boot_switch({'Q', 'R'}, true, 0, image_header), download::BootSwitch::kClear);
  EXPECT_EQ(download::boot_switch({'P', 'Q'}, true, 0x10, image_header), download::BootSwitch::kRestore);
  EXPECT_EQ(download::boot_switch({'P', 'Q'}, true, 0, other), download::BootSwitch::kRestore);
  EXPECT_EQ(download::boot_switch({'P', 'Q'}, true, 0, image_header), download::BootSwitch::kLeave);
  EXPECT_EQ(download::boot_switch({'P', 'Q'}, false, 0x10, other), download::BootSwitch::kLeave);
}

}  // namespace
}  // namespace burnbox::flash
