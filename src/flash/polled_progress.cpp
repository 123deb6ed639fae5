#include "flash/polled_progress.h"

namespace burnbox::flash {
namespace {

void put(ReportByte* byte, uint8_t value) {
  if (byte != nullptr) byte->store(value);
}

}  // namespace

void PolledProgress::on_status(uint8_t status) { put(bytes_.status, status); }

void PolledProgress::on_percentage(uint8_t percentage) { put(bytes_.percentage, percentage); }

void PolledProgress::on_checksum(uint8_t checksum) { put(bytes_.checksum, checksum); }

void PolledProgress::on_device_checksum(uint8_t checksum) { put(bytes_.device_checksum, checksum); }

void PolledProgress::on_batch_result(uint8_t failures) { put(bytes_.batch_result, failures); }

}  // namespace burnbox::flash
