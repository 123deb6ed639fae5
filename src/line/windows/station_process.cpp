/*
 * Writes a process as computer name, space and owner text, and reads that form back to ask whether
 * the owner still runs. Both directions take the prefix from the same helper, as the comparison is
 * exact.
 */
#include "line/station_process.h"

#include <windows.h>

#include <array>

#include "base/text.h"
#include "history/job_owner.h"

namespace burnbox::line {
namespace {

// The machine's name, which Windows keeps in place of a machine id.
std::string machine() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  DWORD length = static_cast<DWORD>(name.size());
  if (!::GetComputerNameW(name.data(), &length)) return "unknown";
  return utf16_to_utf8(std::u16string(name.data(), name.data() + length));
}

}  // namespace

std::string this_station_process() { return machine() + " " + history::this_process_owner(); }

bool station_process_gone(const std::string& owner) {
  const std::string here = machine() + " ";
  // An owner with nothing behind the prefix names no process and is not reported as gone.
  if (owner.size() <= here.size() || owner.compare(0, here.size(), here) != 0) return false;
  return !history::owner_alive(owner.substr(here.size()));
}

}  // namespace burnbox::line
