#pragma once

#include <cstdint>
#include <span>

#include "sim/chip_profile.h"

// The simulated controller's registers, as the chip has them. The bench keeps
// this map apart from the tool's own on purpose: an address the tool gets
// wrong must fail against the bench, not be mirrored by it.
namespace burnbox::sim::reg {

// Identity and configuration, read-only to the host.
inline constexpr uint16_t kChipIdentity = 0x20FF;
inline constexpr uint16_t kBootRequest = 0x20D0;   // family 'l' variants power on with 0x10
inline constexpr uint16_t kStagedLayout = 0x20D9;  // kTwoStageBit: the image is booted in two stages
inline constexpr uint8_t kTwoStageBit = 0x80;
inline constexpr uint16_t kStageRequest = 0x20DA;  // kStageRequestBit: a loader-mode family boots in two stages
inline constexpr uint8_t kStageRequestBit = 0x01;
inline constexpr uint16_t kBankLayout = 0x2051;  // kTwoBanksFrom and above: the flash holds two banks
inline constexpr uint8_t kTwoBanksFrom = 0x40;
inline constexpr uint16_t kVariantSignatureA = 0x041B;
inline constexpr uint16_t kVariantSignatureB = 0x04D2;
inline constexpr uint16_t kFirmwareSignature = 0x0700;  // four bytes, "FWPO" on a protected camera
inline constexpr uint16_t kFirmwareSignatureLength = 4;
inline constexpr uint16_t kProtection = 0x2045;

// Set by the host or by the boot.
inline constexpr uint16_t kModeRequest = 0x20D8;
inline constexpr uint16_t kBankSelect = 0x2C09;     // bit 0: the bank the controller runs from
inline constexpr uint16_t kRestartOption = 0x2C00;  // kRestartsItself: the firmware restarts after a loader stream
inline constexpr uint8_t kRestartsItself = 0x02;
inline constexpr uint16_t kBurnControl = 0x2501;
inline constexpr uint8_t kBurnControlAtBoot = 0x02;  // the burn bits as the boot code leaves them
inline constexpr uint16_t kExposureHigh = 0x059A;    // the running firmware's exposure statistics
inline constexpr uint16_t kExposureLow = 0x059B;

// The restart timer.
inline constexpr uint16_t kRestartCount = 0x2030;  // three bytes, low byte first
inline constexpr uint16_t kRestartMode = 0x2033;
inline constexpr uint16_t kRestartEnable = 0x2034;

// The flash loader: whether it keeps the boot block, and where the
// application then starts.
inline constexpr uint16_t kBootBlockSwitch = 0x004F;
inline constexpr uint8_t kKeepsBootBlock = 0x20;
inline constexpr uint16_t kLoaderStartHigh = 0x000C;
inline constexpr uint16_t kLoaderStartLow = 0x000D;

// The register-mapped SPI master.
inline constexpr uint16_t kSpiEnable = 0x2020;  // kSpiTaken: the host holds the master
inline constexpr uint8_t kSpiTaken = 0x80;
inline constexpr uint16_t kSpiBusy = 0x2021;
inline constexpr uint16_t kSpiTransmit = 0x2022;
inline constexpr uint16_t kSpiReceiveStrobe = 0x2023;
inline constexpr uint16_t kSpiReceiveData = 0x2024;
inline constexpr uint16_t kSpiChipSelect = 0x2025;

// A register's power-on value in a camera's description: the last entry for
// `address`, else 0.
uint8_t power_on_value(std::span<const RegisterValue> registers, uint16_t address);

}  // namespace burnbox::sim::reg
