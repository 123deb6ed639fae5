/*
 * Writes a process as machine name, space and owner text, and splits that form again to ask
 * whether the owner lives.
 */
#include "line/station_process.h"

#include "history/job_owner.h"
#include "line/machine_name.h"

namespace burnbox::line {

std::string this_station_process() { return machine_name() + " " + history::this_process_owner(); }

bool station_process_gone(const std::string& owner) {
  const std::string here = machine_name() + " ";
  // The space in the prefix keeps a machine whose name only begins like this one's from matching.
  if (owner.size() <= here.size() || owner.compare(0, here.size(), here) != 0) return false;
  return !history::owner_alive(owner.substr(here.size()));
}

}  // namespace burnbox::line
