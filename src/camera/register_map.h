#pragma once

#include <cstdint>

// The controller's 8-bit registers that this tool reads or writes, at their
// 16-bit addresses, each named once. Values and bits that mean something of
// their own are named beside their register; what a download step does with
// a register is told where it does it.
namespace burnbox::camera::reg {

// One write of a sequence of register writes.
struct RegisterWrite {
  uint16_t address;
  uint8_t value;
};

// Boot code and loader.
constexpr uint16_t kLoaderStartHigh = 0x000C;  // with kLoaderStartLow: where the loader finds the application
constexpr uint16_t kLoaderStartLow = 0x000D;
constexpr uint16_t kBootBlockSwitch = 0x004F;  // the loader keeps the boot block while it reads kKeepsBootBlock
constexpr uint8_t kKeepsBootBlock = 0x20;

// Chip variant signatures: family 'o' answers at both.
constexpr uint16_t kVariantSignatureA = 0x041B;
constexpr uint16_t kVariantSignatureB = 0x04D2;

// Exposure: the low byte and, in bits 6 and 7, the high bits.
constexpr uint16_t kExposure = 0x059A;
constexpr uint16_t kExposureHigh = 0x059B;

// Firmware protection: "FWPO" at 0x0700 to 0x0703, and the protection bit of
// kProtection (clear while protected; the bit differs per family).
constexpr uint16_t kFirmwareSignature = 0x0700;
constexpr uint16_t kProtection = 0x2045;

// Restart control. Writing 0x20 then 0x00 restarts the controller through the
// restart timer set in kRestartCount (24 bits, 0x2030 to 0x2032, low byte
// first), kRestartMode and kRestartEnable.
constexpr uint16_t kControl = 0x2000;
constexpr uint16_t kRestartCount = 0x2030;
constexpr uint16_t kRestartMode = 0x2033;
constexpr uint16_t kRestartEnable = 0x2034;

// The SPI master of the register route.
constexpr uint16_t kSpiEnable = 0x2020;  // 0x80 takes the master, 0x00 releases it
constexpr uint16_t kSpiBusy = 0x2021;    // non-zero while a byte shifts
constexpr uint16_t kSpiTransmit = 0x2022;
constexpr uint16_t kSpiReceiveStrobe = 0x2023;
constexpr uint16_t kSpiReceiveData = 0x2024;
constexpr uint16_t kSpiChipSelect = 0x2025;

// The two LED outputs.
constexpr uint16_t kLedA = 0x2041;
constexpr uint16_t kLedB = 0x2043;

// Flash banks: kBankLayout reads kTwoBanks on controllers with two flash
// banks, whose bank is chosen with kBankSelect. Device sets call the
// layout byte their "TOFU" byte.
constexpr uint16_t kBankLayout = 0x2051;
constexpr uint8_t kTwoBanks = 0x40;
constexpr uint16_t kBankSelect = 0x2C09;

// The service mode: kServiceModeDownload lets the flash service download.
constexpr uint16_t kServiceMode = 0x2091;
constexpr uint8_t kServiceModeDownload = 0x54;

// Boot requests. kBootRequest reads kBootRequested when the controller asks
// for its boot block (family 'l' shows itself by it).
constexpr uint16_t kBootRequest = 0x20D0;
constexpr uint8_t kBootRequested = 0x10;
// What the controller does on its next start: kBootNewImage boots the image
// just written, kRomLoaderRequest starts the loader of the boot code.
constexpr uint16_t kModeRequest = 0x20D8;
constexpr uint8_t kBootNewImage = 0xA5;
constexpr uint8_t kRomLoaderRequest = 0x5A;
// Bit 7: the flash holds the loader-plus-application layout.
constexpr uint16_t kStagedLayout = 0x20D9;
constexpr uint8_t kStagedLayoutBit = 0x80;
// Bit 0: the two-stage layout (family 'n'); kFlashLoaderStage starts the
// flash's own loader stage.
constexpr uint16_t kStageRequest = 0x20DA;
constexpr uint8_t kTwoStageBit = 0x01;
constexpr uint8_t kFlashLoaderStage = 0x78;
// Bit 5: the loader runs the parallel flash.
constexpr uint16_t kLoaderMode = 0x20E9;
constexpr uint8_t kLoaderModeBit = 0x20;
// Bit 7: start in the boot code.
constexpr uint16_t kBootBit = 0x20EB;
constexpr uint8_t kBootBitMask = 0x80;

// The parallel flash's program prefix (revision 0xD2 sends it itself): the
// three unlock bytes at kParallelUnlock onwards, enabled by
// kParallelProgramEnable.
constexpr uint16_t kParallelUnlock = 0x20F5;
constexpr uint16_t kParallelProgramEnable = 0x20F8;

// The controller's chip identity byte.
constexpr uint16_t kChipIdentity = 0x20FF;

// Bit 1: the controller burns its flash itself.
constexpr uint16_t kBurnControl = 0x2501;
constexpr uint8_t kBurnBit = 0x02;
// Above kStreamingThreshold while the camera streams video.
constexpr uint16_t kStreamingState = 0x2509;
constexpr uint8_t kStreamingThreshold = 15;
// Family 'm' controllers that come up at kNeedsBootBit need the boot bit.
constexpr uint16_t kStartUpState = 0x2517;
constexpr uint8_t kNeedsBootBit = 4;

// Loader stream: kRestartOption reads kRestartsItself when the loader
// restarts the camera on its own.
constexpr uint16_t kRestartOption = 0x2C00;
constexpr uint8_t kRestartsItself = 0x02;
constexpr uint16_t kApplication = 0x2C0F;

// The auxiliary engine's command queue.
constexpr uint16_t kAuxData = 0x2C24;     // writes queue bytes, reads return received ones
constexpr uint16_t kAuxControl = 0x2C25;  // 0x10 new command, 0x01 run; bit 7 set while running
constexpr uint16_t kAuxReceiveCount = 0x2C26;
constexpr uint16_t kAuxParameter = 0x2C27;
constexpr uint16_t kAuxMode = 0x2C2A;  // 0 plain, 1 followed by status polling
constexpr uint16_t kAuxPollEnable = 0x2C2B;
constexpr uint16_t kAuxPollParameter = 0x2C2C;

// The staged download's handshake with the loader.
constexpr uint16_t kHandshake = 0x6000;

}  // namespace burnbox::camera::reg
