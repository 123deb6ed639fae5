/*
 * Checks register access and the firmware protection test transfer by transfer, over a
 * kernel-streaming channel to a fake unit. A register access is an address write followed by a
 * data transfer: selectors 2 and 3 for 8-bit registers, 26 and 27 for 32-bit ones. The fake's log
 * shows order and bytes, and its fault maps make one selector or one register fail.
 */
#include "camera/registers.h"

#include <gtest/gtest.h>

#include "camera/firmware_protection.h"
#include "fake_xu.h"

namespace burnbox::camera {
namespace {

using testing::FakeXu;
using testing::Op;

class RegisterTest : public ::testing::Test {
 protected:
  RegisterTest() {
    channel.ks_control = std::make_shared<testing::FakeKsControl>(xu, 2);
    // The node must equal the one given to the fake control, which refuses requests for other
    // nodes.
    channel.node_id = 2;
    channel.transport = XuTransport::kKs;
  }
  std::shared_ptr<FakeXu> xu = std::make_shared<FakeXu>();
  ExtensionUnitChannel channel;
};

TEST_F(RegisterTest, RegistersTravelLowByteFirst) {
  xu->registers[0x20FF] = 0xC5;
  uint8_t value = 0;
  ASSERT_EQ(read_register8(channel, 0x20FF, value), 0);
  EXPECT_EQ(value, 0xC5);
  ASSERT_EQ(write_register8(channel, 0x2025, 0x02), 0);
  EXPECT_EQ(xu->registers[0x2025], 0x02);
  xu->registers32[0x80A090] = {0x11, 0x22, 0x33, 0x44};
  std::array<uint8_t, 4> wide{};
  ASSERT_EQ(read_register32(channel, 0x80A090, wide), 0);
  EXPECT_EQ(wide, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));

  // Three accesses of two transfers each: entries 0 and 1 are the 8-bit read, 2 and 3 the 8-bit
  // write, 4 and 5 the 32-bit read. Address 0x80A090 goes out as 90 A0 80 00.
  ASSERT_EQ(xu->log.size(), 6u);
  EXPECT_EQ(xu->log[0].selector, 2);
  EXPECT_EQ(xu->log[0].data, (std::vector<uint8_t>{0xFF, 0x20}));
  EXPECT_EQ(xu->log[1].op, Op::Read);
  EXPECT_EQ(xu->log[1].selector, 3);
  EXPECT_EQ(xu->log[1].data.size(), 1u);
  EXPECT_EQ(xu->log[3].data, (std::vector<uint8_t>{0x02}));
  EXPECT_EQ(xu->log[4].selector, 26);
  EXPECT_EQ(xu->log[4].data, (std::vector<uint8_t>{0x90, 0xA0, 0x80, 0x00}));
  EXPECT_EQ(xu->log[5].selector, 27);
}

TEST_F(RegisterTest, StatusIsThatOfTheDataTransferAndFailedReadsKeepTheOutput) {
  xu->failing[2] = kStatusDeviceNotFunctioning;  // the address write is not looked at
  uint8_t value = 0x77;
  // The refused address write leaves the fake at address 0, where the data read then succeeds;
  // hence the status 0.
  EXPECT_EQ(read_register8(channel, 0x2051, value), 0);
  // Assigning the whole map also removes the fault on selector 2, so only the data selectors fail
  // from here on.
  xu->failing = {{3, kStatusDeviceNotFunctioning}, {27, E_FAIL_STATUS}};
  value = 0x77;
  EXPECT_EQ(read_register8(channel, 0x2051, value), kStatusDeviceNotFunctioning);
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(write_register8(channel, 0x2051, 1), kStatusDeviceNotFunctioning);
  std::array<uint8_t, 4> wide{1, 2, 3, 4};
  EXPECT_EQ(read_register32(channel, 0x800100, wide), E_FAIL_STATUS);
  EXPECT_EQ(wide, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

// A clear bit means protected: kN looks at 0x08 and kK at 0x04, so bits 0x08 leave kN open but kK
// protected. If the bits cannot be read, a signed kN device counts as protected even though the
// register holds 0xFF. kF and kM stay unprotected with the same signature.
TEST_F(RegisterTest, FirmwareProtectionNeedsSignatureAndTheFamilysClearBit) {
  struct Case {
    FamilyCode family;
    bool signature;
    uint8_t bits;
    bool bits_read_fails;
    bool protected_expected;
  } cases[] = {
      {camera::FamilyCode::kN, true, 0x08, false, false},  {camera::FamilyCode::kN, true, 0x00, false, true},
      {camera::FamilyCode::kN, false, 0x00, false, false}, {camera::FamilyCode::kN, true, 0xFF, true, true},
      {camera::FamilyCode::kK, true, 0x04, false, false},  {camera::FamilyCode::kK, true, 0x08, false, true},
      {camera::FamilyCode::kF, true, 0x00, false, false},  {camera::FamilyCode::kM, true, 0x00, false, false},
  };
  for (const Case& c : cases) {
    // Unit and channel are shared by all rows, so a signature or fault left over from the previous
    // row would change the next result.
    xu->registers.clear();
    xu->failing_registers.clear();
    if (c.signature) {
      for (uint16_t i = 0; i < 4; ++i) xu->registers[static_cast<uint16_t>(0x0700 + i)] = "FWPO"[i];
    }
    xu->registers[0x2045] = c.bits;
    if (c.bits_read_fails) xu->failing_registers[0x2045] = kStatusDeviceNotFunctioning;
    channel.family = c.family;
    EXPECT_EQ(is_firmware_protected(channel), c.protected_expected)
        << c.family << " signature " << c.signature << " bits " << int(c.bits);
  }
}

TEST_F(RegisterTest, FailedSignatureReadMeansUnprotected) {
  for (uint16_t i = 0; i < 4; ++i) xu->registers[static_cast<uint16_t>(0x0700 + i)] = "FWPO"[i];
  // All four signature bytes are stored, but the third cannot be read. Register 0x2045 is unset
  // and reads 0, which would mean protected for kN, so the false result comes from the signature
  // read alone.
  xu->failing_registers[0x0702] = kStatusDeviceNotFunctioning;
  channel.family = camera::FamilyCode::kN;
  EXPECT_FALSE(is_firmware_protected(channel));
}

}  // namespace
}  // namespace burnbox::camera
