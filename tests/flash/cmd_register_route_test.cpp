#include <gtest/gtest.h>

#include "base/text.h"
#include "cmd_fake_camera.h"
#include "flash/flash_bytes.h"
#include "flash/spi_register_route.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

TEST(RegisterRoute, ProgramsAndReadsBackWithEachCamerasChipSelect) {
  // A family 'f' camera selects its flash with 2, a family 'h' camera with 0;
  // driven in turn, each keeps its own value.
  FakeCamera f(camera::FamilyCode::kF), h(camera::FamilyCode::kH);
  const uint8_t data[] = {0x12, 0x34, 0x56};
  EXPECT_EQ(write_bytes(f, 0x1234, 3, data), kOk);
  EXPECT_EQ(write_bytes(h, 0x0100, 3, data), kOk);
  EXPECT_EQ(f.entries("wreg 2025").front(), "wreg 2025 02");
  EXPECT_EQ(h.entries("wreg 2025").front(), "wreg 2025 00");
  for (FakeCamera* camera : {&f, &h}) {
    uint16_t at = camera == &f ? 0x1234 : 0x0100;
    uint8_t back[3] = {};
    EXPECT_EQ(read_bytes(*camera, at, 3, back), kOk);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(data, data + 3));
  }
  // Write enable, the program with the address most significant first, the
  // status polls until the write finished.
  std::vector<std::string> spi = f.spi_transactions();
  ASSERT_GE(spi.size(), 3u);
  EXPECT_EQ(spi[0], "06");
  EXPECT_EQ(spi[1], "02 00 12 34 12 34 56");
  EXPECT_EQ(spi[2], "05");
  EXPECT_EQ(f.log.back(), "wreg 2020 00");
}

TEST(RegisterRoute, RefusesMoreThanARecord) {
  FakeCamera camera(camera::FamilyCode::kH);
  uint8_t data[33] = {};
  EXPECT_EQ(write_bytes(camera, 0, 33, data), kFail);
  EXPECT_EQ(read_bytes(camera, 0, 33, data), kFail);
  EXPECT_TRUE(camera.log.empty());
}

TEST(RegisterRoute, WriteStatusSkipsAValueAlreadyThere) {
  FakeCamera camera(camera::FamilyCode::kH);
  camera.status_register = 0x0C;
  EXPECT_EQ(write_status(camera, 0x0C, false), kOk);
  EXPECT_EQ(camera.spi_transactions(), (std::vector<std::string>{"05"}));

  EXPECT_EQ(write_status(camera, 0x00, true), kOk);
  EXPECT_EQ(camera.status_register, 0x00);
  std::vector<std::string> spi = camera.spi_transactions();
  ASSERT_GE(spi.size(), 4u);
  EXPECT_EQ(spi[1], "05");
  EXPECT_EQ(spi[2], "50");
  EXPECT_EQ(spi[3], "01 00");

  EXPECT_EQ(write_status(camera, 0x0C, false), kOk);
  EXPECT_EQ(camera.spi_transactions()[6], "06");
  EXPECT_EQ(camera.status_register, 0x0C);
}

struct FaultCase {
  const char* name;
  void (*inject)(FakeCamera&);
};

// A camera that never clears a busy bit, or whose registers fail, ends the
// transaction with a failure instead of hanging or reporting success.
TEST(RegisterRoute, FaultsEndInFailure) {
  const FaultCase cases[] = {
      {"stuck SPI busy", [](FakeCamera& c) { c.stuck_spi_busy = true; }},
      {"stuck write in progress", [](FakeCamera& c) { c.stuck_write_in_progress = true; }},
      {"busy register unreadable", [](FakeCamera& c) { c.failing_register_reads = {0x2021}; }},
      {"transmit fails", [](FakeCamera& c) { c.failing_register_writes = {0x2022}; }},
  };
  for (const FaultCase& fault : cases) {
    FakeCamera camera(camera::FamilyCode::kF);
    fault.inject(camera);
    const uint8_t data[] = {0x00};
    EXPECT_EQ(write_bytes(camera, 0x10, 1, data), kFail) << fault.name;
    // The flash is let go of after the failure.
    EXPECT_EQ(camera.log.back(), "wreg 2020 00") << fault.name;
  }
}

TEST(RegisterRoute, BusyReadFailuresAreBudgeted) {
  FakeCamera camera(camera::FamilyCode::kH);
  camera.failing_register_reads = {0x2021};
  SpiRegisterRoute spi(camera);
  EXPECT_FALSE(spi.wait());
  EXPECT_EQ(camera.entries("rreg 2021").size(), size_t(kBusyReadFailureBudget));
}

TEST(RegisterRoute, ReadRunsToTheEndAndReportsAFailure) {
  FakeCamera camera(camera::FamilyCode::kH);
  camera.failing_register_reads = {0x2024};
  uint8_t out[4] = {};
  EXPECT_EQ(read_bytes(camera, 0, 4, out), kFail);
  EXPECT_EQ(camera.log.back(), "wreg 2020 00");
  // Master taken twice, a lone write disable, then the read command.
  EXPECT_EQ(camera.log[0], "wreg 2020 80");
  EXPECT_EQ(camera.log[1], "wreg 2020 80");
  EXPECT_EQ(camera.spi_transactions()[0], "(unselected) 04");
}

}  // namespace
}  // namespace burnbox::flash
