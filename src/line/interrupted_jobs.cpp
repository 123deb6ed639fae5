#include "line/interrupted_jobs.h"

#include <vector>

#include "line/line_connection.h"
#include "line/station_process.h"

namespace burnbox::line {

int mark_interrupted_jobs(LineConnection& connection, const std::string& station, std::string& error) {
  LineAnswer open = connection.run("SELECT job_id, owner FROM burnbox.open_burns($1)", {station});
  if (!open.ok()) {
    error = open.error;
    return -1;
  }
  std::vector<std::string> gone;
  for (int row = 0; row < open.rows.size(); ++row) {
    if (station_process_gone(open.rows.text(row, 1))) gone.push_back(open.rows.text(row, 0));
  }
  int marked = 0;
  for (const std::string& job : gone) {
    LineAnswer answer = connection.run("SELECT burnbox.interrupt_burn($1)", {job});
    if (!answer.ok()) {
      error = answer.error;
      return -1;
    }
    if (answer.rows.text(0, 0) == "t") ++marked;
  }
  return marked;
}

}  // namespace burnbox::line
