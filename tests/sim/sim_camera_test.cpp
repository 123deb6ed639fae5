#include "sim/sim_camera.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/protocol.h"
#include "sim/chip_profile.h"
#include "test_images.h"
#include "xu_driver.h"

namespace burnbox::sim {
namespace {

using testing::Ids;
using testing::XuDriver;

// The family gives the chip number and the register values, the flash type gives the part.
// Registers are copied, so a test can add entries without touching the shared profile. The type
// must be in the part table.
CameraConfig config_for(char family, int flash_type) {
  CameraConfig c;
  c.id = 1;
  c.hub = "hub1";
  c.port = 1;
  const ChipProfile& p = chip_profile(family);
  c.chip = p.chip;
  c.registers.assign(p.registers.begin(), p.registers.end());
  c.part = *flash_part_by_type(flash_type);
  return c;
}

struct Bench {
  // The size is read from the member config because the parameter c has been moved from by then.
  explicit Bench(CameraConfig c, const std::vector<uint8_t>& image = {}) : config(std::move(c)) {
    auto memory = std::make_unique<FlashMemory>(config.part.size);
    memory->load(0, image);
    camera = std::make_unique<SimCamera>(config, std::move(memory));
  }
  // The generation is looked up for each transfer, so the driver always addresses the current
  // instance and not one from before a restart. The lambda keeps a pointer to this Bench, which
  // must therefore outlive the driver and must not be moved.
  XuDriver driver() {
    return XuDriver([this](XuRequest r, uint8_t s, std::span<uint8_t> d, uint32_t& l) {
      return camera->transfer(camera->snapshot(clock::now()).generation, "ks", r, s, d, l);
    });
  }
  // The camera well after any restart it was asked for.
  SimCamera::Snapshot later() { return camera->snapshot(clock::now() + std::chrono::hours(1)); }

  CameraConfig config;
  std::unique_ptr<SimCamera> camera;
};

// Byte i is seed + 13 * i modulo 256, so seed 5 gives 5, 18, 31. As 13 is odd, 256 bytes in a row
// contain each value once.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

TEST(SimCamera, RegisterSpiMasterDrivesTheFlashOnlyWithTheFamilysChipSelect) {
  Bench bench(config_for('f', 137));  // family 'f' selects with 2
  XuDriver xu = bench.driver();
  EXPECT_EQ(xu.read_reg(0x20FF), chip_profile('f').chip);
  EXPECT_EQ(xu.spi({0x9F}, 3, 2), (std::vector<uint8_t>{0xEF, 0x30, 0x11}));
  // With no chip selected nothing answers, and the master reads 0xFF.
  EXPECT_EQ(xu.spi({0x9F}, 3, 0), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF})) << "wrong chip select reaches nothing";

  xu.spi({0x06}, 0, 2);
  xu.spi({0x02, 0x00, 0x01, 0x00, 0xA5, 0x5A}, 0, 2);
  // The two bytes were programmed at 0x000100 through the registers alone, with no command table
  // loaded.
  EXPECT_EQ(xu.spi({0x03, 0x00, 0x01, 0x00}, 2, 2), (std::vector<uint8_t>{0xA5, 0x5A}));
}

TEST(SimCamera, FlashServiceWorksOnlyWithTheCommandTableOfThePart) {
  Bench bench(config_for('k', 171));  // class 2: sector erase 0xD7
  XuDriver xu = bench.driver();
  std::vector<uint8_t> data = pattern(1024, 1);

  // The firmware uses the opcodes it was given, so the table must be loaded before the first erase
  // or write, and it must fit the part.
  xu.load_table(XuDriver::class_table(2));
  EXPECT_EQ(xu.erase(0x1000), kOk);
  EXPECT_EQ(xu.write_block(0x1000, data), kOk);
  EXPECT_EQ(xu.read_block(0x1000, 1024), data);

  // The class 0 table asks for 0x20, which this part does not obey: the
  // old data stays and the new program only clears more bits.
  xu.load_table(XuDriver::class_table(0));
  // The erase still reports success, because the firmware does not notice that the flash ignored
  // the opcode. Only reading back shows it.
  EXPECT_EQ(xu.erase(0x1000), kOk);
  std::vector<uint8_t> other = pattern(1024, 77);
  xu.write_block(0x1000, other);
  // The first byte shows why: the old 0x01 and the new 0x4D combine to 0x01.
  EXPECT_NE(xu.read_block(0x1000, 1024), other);
}

TEST(SimCamera, ThirtyTwoBytePageModeOfTheInterleavingFamilies) {
  Bench bench(config_for('h', 166));
  XuDriver xu = bench.driver();
  xu.load_table(XuDriver::class_table(0));  // the page download loads the class 0 table
  std::vector<uint8_t> block = pattern(4096, 9);
  // The filler is 0xFF because programming it changes no bits, so the half of each group that
  // carries no data cannot disturb what is already stored.
  std::vector<uint8_t> a(4096, 0xFF), b(4096, 0xFF);
  for (size_t k = 0; k < 64; ++k) {
    // On a 32-byte page the second half of a 64-byte group wraps back to the start of the page.
    // Data placed at a[32] therefore ends up at flash address 0, and this pass fills the first
    // half of each group.
    std::copy_n(block.begin() + 64 * k, 32, a.begin() + 64 * k + 32);
    std::copy_n(block.begin() + 64 * k + 32, 32, b.begin() + 64 * k + 32);
  }
  xu.erase(0);
  xu.write_block(0, a);
  // The second pass starts at address 32, so b[32] wraps to address 32 and the last group ends at
  // 4095. Together the two passes give the block in its normal order.
  xu.write_block(32, b);
  EXPECT_EQ(xu.read_block(0, 4096), block);
}

TEST(SimCamera, IdentificationAnswersOnEveryRoute) {
  Bench bench(config_for('n', 137));  // even chip: the auxiliary engine
  XuDriver xu = bench.driver();
  EXPECT_EQ(xu.raw_id(0x9F), (std::vector<uint8_t>{0xEF, 0x30, 0x11}));
  EXPECT_EQ(xu.raw_id(0x90), (std::vector<uint8_t>{0xEF, 0x10, 0xEF}));

  // Queues one opcode in 0x2C24, asks for three answer bytes in 0x2C26, switches polling off in
  // 0x2C2A, and starts the run by writing 0x01 to 0x2C25. The start must come last, after the
  // queue and the counts are set.
  auto aux_id = [&](uint8_t opcode) {
    xu.write_reg(0x2C25, 0x10);
    xu.write_reg(0x2C24, opcode);
    xu.write_reg(0x2C26, 3);
    xu.write_reg(0x2C27, 0);
    xu.write_reg(0x2C2A, 0);
    xu.write_reg(0x2C25, 0x01);
    EXPECT_EQ(xu.read_reg(0x2C25) & 0x80, 0);
    // Each read of 0x2C24 takes the next answer byte. Values in braces are evaluated from left to
    // right, so the bytes keep their order.
    return std::vector<uint8_t>{xu.read_reg(0x2C24), xu.read_reg(0x2C24), xu.read_reg(0x2C24)};
  };
  EXPECT_EQ(aux_id(0x9F), (std::vector<uint8_t>{0xEF, 0x30, 0x11}));
  // The sequencer sends no address bytes: 0x90 never reaches its answer.
  EXPECT_EQ(aux_id(0x90), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(SimCamera, LoaderChecksumIsTheXorOfEverythingReceived) {
  Bench bench(config_for('j', 137));
  XuDriver xu = bench.driver();
  xu.load_table(XuDriver::class_table(0));
  ASSERT_EQ(xu.set(9, {1}), kOk);
  uint32_t n = xu.size(10);
  // The rest of the test cuts the image by this length, and a length of 0 would keep the loop from
  // ever advancing.
  ASSERT_EQ(n, 1024u);
  std::vector<uint8_t> image = pattern(1500, 5);
  uint8_t expected = 0;
  for (size_t off = 0; off < image.size(); off += n) {
    std::vector<uint8_t> block(n, 0xFF);
    // The second block has 1500 - 1024 = 476 image bytes and keeps 548 bytes of 0xFF. The minimum
    // stops the copy at the end of the image.
    std::copy_n(image.begin() + static_cast<long>(off), std::min<size_t>(n, image.size() - off), block.begin());
    // The padding is part of the sum because the loader receives it too. Here its 548 equal bytes
    // cancel out, as their number is even.
    for (uint8_t b : block) expected ^= b;
    ASSERT_EQ(xu.set(10, block), kOk);
  }
  EXPECT_EQ(xu.get(11, 1)[0], expected);
  EXPECT_EQ(xu.read_block(0, 1500), image) << "the stream lands in the flash from address 0";
}

TEST(SimCamera, RestartLeavesTheBusAndComesBackAsANewInstanceWithTheBootedImage) {
  Bench bench(config_for('j', 137), testing::header_image({0x1234, 0x5678, 0x0102}, {"Maker", "Cam", "SN1"}));
  auto before = bench.camera->snapshot(clock::now());
  ASSERT_TRUE(before.present);
  EXPECT_EQ(before.state, BootState::kImage);
  EXPECT_EQ(before.identity.pid, 0x5678);
  EXPECT_EQ(before.identity.string_text(2), "SN1");
  // Changes recorded up to this point are discarded, so the list read after the restart holds just
  // the departure and the new arrival.
  bench.camera->take_changes();

  XuDriver xu = bench.driver();
  // Blank the header, then restart: the controller falls back to its boot code.
  xu.load_table(XuDriver::class_table(0));
  // The 0x89 0x16 header sits at address 0, so erasing the first sector makes the image
  // unbootable.
  xu.erase(0);
  xu.reset_chip();
  auto after = bench.later();
  EXPECT_TRUE(after.present);
  EXPECT_EQ(after.generation, before.generation + 1);
  EXPECT_EQ(after.state, BootState::kBootCode);
  EXPECT_EQ(after.identity.vid, protocol::MakerVid);
  EXPECT_EQ(after.identity.pid, chip_profile('j').boot_code_pid);
  auto changes = bench.camera->take_changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].arrival);
  EXPECT_TRUE(changes[1].arrival);

  // The instance bound before the restart is gone for good.
  uint32_t length = 0;
  std::vector<uint8_t> value(1);
  // The camera is present again at this moment, but a transfer naming the old generation must
  // still fail.
  EXPECT_EQ(bench.camera->transfer(before.generation, "ks", XuRequest::kGetCur, 3, value, length),
            kStatusDeviceNotFunctioning);
}

TEST(SimCamera, BootMarkerKeepsTheCameraInItsBootCode) {
  std::vector<uint8_t> image = testing::header_image({0x1234, 0x5678, 0x0102}, {"A", "B", "C"});
  // Only the first byte changes, from 0x89 to 0xF9, while the header table and the descriptor stay
  // intact.
  image[0] = 0xF9;
  Bench bench(config_for('k', 137), image);
  EXPECT_EQ(bench.later().state, BootState::kBootCode);
}

TEST(SimCamera, FamilyNLoaderModeRequests) {
  Bench bench(config_for('n', 137), testing::config_block_image({0x1B40, 0x812C, 0x0200}));
  EXPECT_EQ(bench.later().identity.pid, 0x812C);
  XuDriver xu = bench.driver();
  // 0x5A asks for the loader and 0xA5 below asks for the image again. Both take effect through a
  // restart.
  xu.write_reg(0x20D8, 0x5A);
  auto loader = bench.later();
  EXPECT_EQ(loader.state, BootState::kLoader);
  EXPECT_EQ(loader.identity.vid, protocol::MakerVid);
  xu = bench.driver();
  EXPECT_EQ(xu.read_reg(0x20FF), chip_profile('n').chip) << "the loader answers with the same chip";
  xu.write_reg(0x20D8, 0xA5);
  EXPECT_EQ(bench.later().state, BootState::kImage);
}

TEST(SimCamera, FamilyLBootsThroughItsLoader) {
  Ids app{0x1B40, 0x9001, 0x0300};
  Bench bench(config_for('l', 137), testing::boot_block_image(app));
  auto running = bench.later();
  EXPECT_EQ(running.state, BootState::kImage);
  EXPECT_EQ(running.identity.pid, 0x9001);
  XuDriver xu = bench.driver();
  EXPECT_EQ(xu.read_reg(0x004F), 0x20) << "the flash keeps a boot block";

  // Sent to the running application, this request restarts the camera into the loader in the boot
  // block. The identity then comes from that block's own descriptor.
  xu.set(9, {1});
  auto loader = bench.later();
  EXPECT_EQ(loader.state, BootState::kLoader);
  EXPECT_EQ(loader.identity.pid, protocol::ReferencePid);
  EXPECT_EQ(loader.identity.bcd, 0xBEF1);

  // A session that keeps the boot block: placeholder block, then the rest
  // from 8 KiB; leaving the session restarts into the new application.
  xu = bench.driver();
  std::vector<uint8_t> image = testing::boot_block_image({0x1B40, 0x9002, 0x0400});
  xu.write_reg(0x004F, 0x20);
  xu.set(9, {3});
  xu.set(10, std::vector<uint8_t>(1024, 0));
  // The two registers hold the start address, high byte first: 0x20 and 0x00 give 0x2000, which is
  // the 8 KiB where the loop below begins.
  xu.write_reg(0x000C, 0x20);
  xu.write_reg(0x000D, 0x00);
  // From 0x2000 to 0x8000 there are 24 blocks of 1024 bytes. The image size must be a multiple of
  // 1024, since the last block is taken in full.
  for (size_t off = 0x2000; off < image.size(); off += 1024) {
    xu.set(10,
           std::vector<uint8_t>(image.begin() + static_cast<long>(off), image.begin() + static_cast<long>(off + 1024)));
  }
  xu.set(9, {0});
  auto updated = bench.later();
  EXPECT_EQ(updated.state, BootState::kImage);
  EXPECT_EQ(updated.identity.pid, 0x9002);
}

// The flash is blank, so there is no boot block whose descriptor could give the identity.
TEST(SimCamera, FamilyLWithoutBootBlockAnswersAsTheControllersLoader) {
  Bench bench(config_for('l', 137));
  auto s = bench.later();
  EXPECT_EQ(s.state, BootState::kLoader);
  EXPECT_EQ(s.identity.pid, protocol::kLoaderPid);
  EXPECT_EQ(s.identity.bcd, protocol::kLoaderBcd);
}

TEST(SimCamera, InjectedFaults) {
  CameraConfig c = config_for('k', 137);
  // Transfers are counted from 1: the first succeeds, the second fails, and the third succeeds
  // again because one failure is injected.
  c.faults.fail_transfer = 2;
  c.faults.fail_status = kStatusDeviceNotFunctioning;
  Bench bench(c);
  XuDriver xu = bench.driver();
  EXPECT_EQ(xu.set(2, {0xFF, 0x20}), kOk);
  EXPECT_EQ(xu.set(3, {0x00}), kStatusDeviceNotFunctioning);
  EXPECT_EQ(xu.set(3, {0x00}), kOk);

  CameraConfig e = config_for('k', 137);
  e.faults.not_ready = 2;
  Bench slow(e);
  XuDriver sx = slow.driver();
  // A request that is not ready leaves the length at 0, and the reason is found in last_status.
  // Two such answers use up the fault, so the third query returns the real length of 2.
  EXPECT_EQ(sx.size(2), 0u);
  EXPECT_EQ(sx.last_status, kStatusNotReady);
  sx.size(2);
  EXPECT_EQ(sx.size(2), 2u);
}

TEST(SimCamera, PowerLossKeepsWhatWasWrittenAndTheCameraStaysOff) {
  CameraConfig c = config_for('k', 137);
  c.faults.drop_at = 4;  // erase, address, block, then the next block's address
  Bench bench(c);
  XuDriver xu = bench.driver();
  xu.erase(0);
  std::vector<uint8_t> data = pattern(1024, 3);
  EXPECT_EQ(xu.write_block(0, data), kOk);
  // The fourth transfer is the address of this block. write_block drops that result, so the status
  // seen here is that of the data transfer, which fails because the power is already gone.
  EXPECT_EQ(xu.write_block(1024, data), kStatusDeviceNotFunctioning);
  EXPECT_FALSE(bench.later().present);
  EXPECT_FALSE(bench.later().powered);
  std::vector<uint8_t> flash = bench.camera->flash_contents();
  // The first block had been written completely before the power loss and must survive it, while
  // address 1024 was never programmed.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
  EXPECT_EQ(flash[1024], 0xFF);

  // Clearing the fault brings the power back.
  CameraConfig cleared = c;
  cleared.faults = FaultPlan{};
  bench.camera->update(cleared, {});
  EXPECT_TRUE(bench.later().present);
}

TEST(SimCamera, ACameraThatStaysOffAfterTheRestartFollowingAProgramComesBackWhenCleared) {
  CameraConfig c = config_for('j', 137);
  c.faults.off_after_restart = true;
  Bench bench(c, testing::header_image({0x1234, 0x5678, 0x0102}, {"Maker", "Cam", "SN1"}));
  XuDriver xu = bench.driver();
  xu.reset_chip();
  EXPECT_TRUE(bench.later().present) << "a restart before anything was written comes back";
  xu = bench.driver();
  xu.load_table(XuDriver::class_table(0));
  xu.erase(0x10000);
  xu.reset_chip();
  EXPECT_TRUE(bench.later().present) << "nor does one after an erase alone (a loader's header erase)";
  xu = bench.driver();
  xu.load_table(XuDriver::class_table(0));
  EXPECT_EQ(xu.write_block(0x10000, pattern(1024, 3)), kOk);
  xu.reset_chip();
  SimCamera::Snapshot off = bench.later();
  EXPECT_FALSE(off.present);
  EXPECT_FALSE(off.powered);

  CameraConfig cleared = c;
  cleared.faults = FaultPlan{};
  bench.camera->update(cleared, {});
  SimCamera::Snapshot back = bench.later();
  EXPECT_TRUE(back.present);
  EXPECT_EQ(back.state, BootState::kImage);
  EXPECT_EQ(back.identity.string_text(2), "SN1");
}

}  // namespace
}  // namespace burnbox::sim

namespace burnbox::sim {
namespace {

TEST(SimCameraRoutes, AuxiliaryEngineClearsTheStatusRegister) {
  CameraConfig c = config_for('n', 151);
  c.protection = 0x1C;
  Bench bench(c);
  XuDriver xu = bench.driver();
  // Sends the queued bytes to the flash in one run and returns 0x2C25 afterwards. With poll set,
  // the last queued byte is the status opcode 0x05, and the values 1 and 0 in 0x2C2B and 0x2C2C
  // concern the busy bit. Answer bytes are left in 0x2C24 for the caller to read.
  auto run = [&](std::vector<uint8_t> queue, uint8_t receive, bool poll) {
    xu.write_reg(0x2C25, 0x10);
    for (uint8_t b : queue) xu.write_reg(0x2C24, b);
    xu.write_reg(0x2C26, receive);
    xu.write_reg(0x2C27, 0);
    if (poll) {
      xu.write_reg(0x2C2B, 1);
      xu.write_reg(0x2C2C, 0);
    }
    xu.write_reg(0x2C2A, poll ? 1 : 0);
    xu.write_reg(0x2C25, 0x01);
    return xu.read_reg(0x2C25);
  };
  // Write enable needs a run of its own, because the flash takes it as a separate transaction that
  // must end before the status write begins.
  EXPECT_EQ(run({0x06}, 0, false) & 0x80, 0);
  EXPECT_EQ(run({0x01, 0x00, 0x00, 0x05}, 1, true) & 0x80, 0);
  run({0x05}, 1, false);
  EXPECT_EQ(xu.read_reg(0x2C24), 0x00);
}

TEST(SimCameraRoutes, FirmwareStallsOnAFlashThatStaysBusy) {
  CameraConfig c = config_for('k', 137);
  c.faults.stuck_busy = true;
  Bench bench(c);
  XuDriver xu = bench.driver();
  // The erase opcode is accepted, but the firmware waits for the busy bit to clear and reports a
  // failure when it does not.
  EXPECT_EQ(xu.erase(0), E_FAIL_STATUS);
  EXPECT_EQ(xu.spi({0x05}, 1)[0] & 0x01, 0x01) << "and the register route sees the busy bit";
}

TEST(SimCameraRoutes, ParallelPartTakesTheLoaderStreamOnlyWithItsOwnSequences) {
  auto sequence = [](uint16_t first, uint16_t second) {
    std::vector<uint8_t> s;
    for (auto [a, d] : std::vector<std::pair<uint16_t, uint8_t>>{{first, 0xAA},
                                                                 {second, 0x55},
                                                                 {first, 0x80},
                                                                 {first, 0xAA},
                                                                 {second, 0x55},
                                                                 {first, 0x10},
                                                                 {first, 0xAA},
                                                                 {second, 0x55},
                                                                 {first, 0xA0}}) {
      s.insert(s.end(), {uint8_t(a >> 8), uint8_t(a), d});
    }
    return s;
  };
  std::vector<uint8_t> image = pattern(2048, 7);
  // Without this the 2048 bytes would hold every value eight times and XOR to 0, the same as
  // erased bytes. Replacing 7 + 5 * 13 = 72 by 0 makes the sum 0x48.
  image[5] = 0x00;  // so that the XOR of the image is not that of an erased part
  // Both rounds start with a new bench and a blank part, so nothing from the wrong sequences
  // carries over to the right ones.
  for (bool right : {false, true}) {
    Bench bench(config_for('m', 254));  // 16-bit part on a 0xD2 controller
    XuDriver xu = bench.driver();
    // The sequences go in before the loader session starts, as the stream is programmed with them.
    xu.set(24, right ? sequence(0x0555, 0x02AA) : sequence(0x5555, 0x2AAA));
    xu.set(20, {0});
    xu.set(9, {1});
    for (size_t off = 0; off < image.size(); off += 1024) {
      xu.set(10, std::vector<uint8_t>(image.begin() + static_cast<long>(off),
                                      image.begin() + static_cast<long>(off) + 1024));
    }
    uint8_t sent = 0;
    for (uint8_t b : image) sent ^= b;
    // The device's own checksum pass reads back what landed in the part.
    xu.set(26, {1});
    uint8_t device = xu.get(11, 1)[0];
    // The stream itself is accepted in both rounds. With the wrong sequences nothing reaches the
    // part, so the sum read back differs from what was sent.
    EXPECT_EQ(device == sent, right);
    std::vector<uint8_t> flash = bench.camera->flash_contents();
    EXPECT_EQ(std::equal(image.begin(), image.end(), flash.begin()), right);
  }
}

TEST(SimCameraRoutes, TwoStageLayoutBootsTheStageItsInfoBlockSelects) {
  CameraConfig c = config_for('n', 145);
  c.registers.push_back({0x20D9, 0x80});
  std::vector<uint8_t> flash(0x10000, 0xFF);
  std::vector<uint8_t> stage = testing::config_block_image({0x1B40, 0x7777, 0x0101}, 0x4000);
  // The stage has its own configuration block and ids, so finding product id 0x7777 later proves
  // that this copy was booted.
  std::copy(stage.begin(), stage.end(), flash.begin() + 0x8000);
  const uint8_t info[] = {'C', 'Y'};
  std::copy(std::begin(info), std::end(info), flash.begin() + 0x7000);
  flash[0x7041] = 1;
  flash[0x7066] = 0x80;  // stage 1 at 0x8000
  flash[0x7067] = 0x00;
  flash[0x706B] = 1;
  Bench bench(c, flash);
  EXPECT_EQ(bench.later().state, BootState::kImage);
  EXPECT_EQ(bench.later().identity.pid, 0x7777);

  XuDriver xu = bench.driver();
  // Flash offset 0x7000 appears at 0x807000. The four bytes 'C', 'Y', 0xFF, 0xFF form one word
  // with 'C' at the top, and the word is returned lowest byte first, hence the reversed order.
  EXPECT_EQ(xu.read_reg32(0x807000), (std::vector<uint8_t>{0xFF, 0xFF, 'Y', 'C'}));
  xu.write_reg(0x20DA, 0x78);
  EXPECT_EQ(bench.later().state, BootState::kLoader);
}

TEST(SimCameraRoutes, TwoBankControllerWritesTheSelectedBankAndBootsIt) {
  CameraConfig c = config_for('o', 145);  // 512 KiB, two halves
  c.registers.push_back({0x2051, 0x40});
  Bench bench(c);
  XuDriver xu = bench.driver();
  EXPECT_EQ(bench.later().state, BootState::kBootCode);
  // The bank is chosen before the erase and the write, which both use address 0. With 1 selected,
  // that address means 0x40000 in the flash, half of 512 KiB.
  xu.write_reg(0x2C09, 1);
  xu.load_table(XuDriver::class_table(0));
  std::vector<uint8_t> image = testing::header_image({0x1B40, 0x4242, 0x0001}, {"A", "B", "C"}, 0x1000);
  xu.erase(0);
  // The first 1024 bytes are enough here, since the header table at 0x40 and the device descriptor
  // at 0x202 lie inside them and the test looks at the product id.
  xu.write_block(0, std::vector<uint8_t>(image.begin(), image.begin() + 1024));
  std::vector<uint8_t> flash = bench.camera->flash_contents();
  EXPECT_EQ(flash[0x40000], 0x89) << "the upper half";
  EXPECT_EQ(flash[0], 0xFF);
  xu.reset_chip();
  auto s = bench.later();
  EXPECT_EQ(s.identity.pid, 0x4242);
  xu = bench.driver();
  EXPECT_EQ(xu.read_reg(0x2C09), 1) << "booted from the upper bank";
}

}  // namespace
}  // namespace burnbox::sim
