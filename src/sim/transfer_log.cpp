/*
 * Turns transfer records into text lines and appends them to a file that several cameras may
 * share.
 */
#include "sim/transfer_log.h"

#include <cerrno>
#include <cstring>

#include "base/hex.h"
#include "base/text.h"

namespace burnbox::sim {

std::string format_transfer(const TransferRecord& r) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string data;
  data.reserve(r.bytes.size() * 2);
  for (uint8_t b : r.bytes) {
    data.push_back(kDigits[b >> 4]);
    data.push_back(kDigits[b & 15]);
  }
  std::string line = format("%s #%llu %s %s sel=%u size=%zu", r.camera.c_str(),
                            static_cast<unsigned long long>(r.number), r.via, r.request, r.selector, r.size);
  if (!data.empty()) line += " data=" + data;
  line += format(" status=0x%08X time=%lldus", static_cast<uint32_t>(r.status), static_cast<long long>(r.time.count()));
  return line;
}

std::shared_ptr<TransferLog> TransferLog::open(const std::filesystem::path& file, std::string& error) {
  FILE* out = ::fopen(file.c_str(), "a");
  if (out == nullptr) {
    error = file.string() + ": cannot open the transfer log: " + std::strerror(errno);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<TransferLog>(new TransferLog(file, out));
}

TransferLog::~TransferLog() { std::fclose(out_); }

// The line is formatted before the lock is taken, and goes out with its newline in one call, so
// lines from different cameras do not mix. The flush hands each line to the system at once instead
// of leaving it in the stdio buffer.
void TransferLog::write(const TransferRecord& record) {
  std::string line = format_transfer(record);
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace burnbox::sim
