#include "download/parallel_flash.h"

#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "download/download_loader_image.h"
#include "download/load_maker_asset.h"
#include "download/register_helpers.h"
#include "flash/camera_refind.h"
#include "flash/flash_camera.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"

namespace burnbox::download {
namespace {

struct UnlockAddresses {
  uint16_t first;
  uint16_t second;
};

constexpr UnlockAddresses kWide{.first = 0x0555, .second = 0x02AA};
constexpr UnlockAddresses kNarrow{.first = 0x5555, .second = 0x2AAA};

// The program prefix the controller itself sends for revision 0xD2.
constexpr camera::reg::RegisterWrite kD2ProgramPrefix[] = {
    {.address = camera::reg::kParallelProgramEnable, .value = 0x01},
    {.address = camera::reg::kParallelUnlock, .value = 0xAA},
    {.address = camera::reg::kParallelUnlock + 1, .value = 0x55},
    {.address = camera::reg::kParallelUnlock + 2, .value = 0xA0},
};

constexpr uint8_t kRevisionD0 = 0xD0;
constexpr uint8_t kRevisionD2 = 0xD2;

constexpr int kReopenRounds = 40;
constexpr uint32_t kReopenPause_ms = 500;

void set_bits(flash::XuLink& link, uint16_t address, uint8_t bits) {
  uint8_t value = 0;
  if (link.read_register(address, value) == kOk)
    discard(link.write_register(address, static_cast<uint8_t>(value | bits)),
            "the loader download below fails when a bit did not take");
}

}  // namespace

ParallelSequence parallel_sequence(flash::FlashType flash_type) {
  const UnlockAddresses a = flash_type == flash::kFlashTypeParallel8 ? kNarrow : kWide;
  const camera::reg::RegisterWrite writes[] = {
      {a.first, 0xAA}, {a.second, 0x55}, {a.first, 0x80},  {a.first, 0xAA}, {a.second, 0x55},
      {a.first, 0x10}, {a.first, 0xAA},  {a.second, 0x55}, {a.first, 0xA0},
  };
  ParallelSequence sequence{};
  for (size_t i = 0; i < std::size(writes); ++i) {
    sequence[3 * i] = static_cast<uint8_t>(writes[i].address >> 8);
    sequence[3 * i + 1] = static_cast<uint8_t>(writes[i].address);
    sequence[3 * i + 2] = writes[i].value;
  }
  return sequence;
}

Status send_parallel_sequence(flash::XuLink& link, flash::FlashType flash_type) {
  const ParallelSequence sequence = parallel_sequence(flash_type);
  return link.put_property(protocol::XU_PARALLEL_SEQUENCE, kParallelSequenceSize, sequence.data());
}

Result prepare_parallel_flash(flash::FlashCamera& fc, flash::ProgressSink& progress) {
  flash::XuLink* link = fc.link();
  if (link == nullptr || !camera::facts_of(link->family()).parallel_flash_by_loader_image) return kOk;
  const camera::FamilyCode family = link->family();
  std::vector<uint8_t> loader;
  if (!load_asset(fc, flash::MakerAsset::kLoaderImage, loader)) return Result(kFail, fc.refusal);
  uint8_t revision = 0;
  discard(link->read_register(camera::reg::kChipIdentity, revision),
          "a failed read leaves 0, which needs none of the revisions' steps");
  if (revision == kRevisionD0) set_bits(*link, camera::reg::kBootBit, 0x80);
  if (revision == kRevisionD2) {
    discard(clear_flash_header(*link),
            "a header left in place keeps the old image booting; the loader download below then fails");
    set_bits(*link, camera::reg::kBootBit, 0x80);
    set_bits(*link, camera::reg::kLoaderMode, camera::reg::kLoaderModeBit);
    for (const camera::reg::RegisterWrite& write : kD2ProgramPrefix)
      discard(link->write_register(write.address, write.value),
              "the loader download below fails when the controller did not take them");
  }
  camera::CameraIdentity before;
  discard(fc.cam().read_identity(before), "a camera without an identity is not found again, and this fails");
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  clock::sleep_ms(kReopenPause_ms);
  if (flash::refind_by_port(fc, before, family, kReopenRounds, kReopenPause_ms) != kOk) {
    return Result(kFail, "the camera was not found on its port again after the restart");
  }
  link = fc.link();
  const flash::FlashType type = flash::detect_flash_type(*link, fc.state(), fc.definitions);
  // The parallel download that follows talks to this loader: without it the
  // stream's checksum would be the only guard.
  return download_loader_image(fc, loader, type, progress).prefixed("downloading the loader image");
}

}  // namespace burnbox::download
