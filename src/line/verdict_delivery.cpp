/*
 * Brings a job's verdict to the line's server, with the station's history store as the fallback.
 * What the server does not confirm is queued under its job id, and a later pass sends the queue
 * through a new LineJob made from each id.
 */
#include "line/verdict_delivery.h"

#include <vector>

#include "history/history_store.h"
#include "line/line_job.h"

namespace burnbox::line {

std::string deliver_verdict(LineJob& job, const std::string& verdict, std::optional<int> exit_code,
                            const std::string& details, history::HistoryStore& store) {
  std::string error;
  if (job.finish(verdict, exit_code, details, error)) return {};
  std::string kept;
  // Everything finish() needs goes into the entry, since the job object is gone when it is sent
  // later.
  if (!store.queue_line_verdict({.job_id = job.job_id(),
                                 .station = job.settings().station,
                                 .verdict = verdict,
                                 .exit_code = exit_code,
                                 .details = details,
                                 .queued = {}},
                                kept))
    return "The verdict of line job " + job.job_id() + " could not be sent (" + error + ") nor kept: " + kept;
  return "The verdict of line job " + job.job_id() + " waits in " + store.file().string() +
         " until the line's server answers: " + error;
}

int send_queued_verdicts(const LineSettings& settings, history::HistoryStore& store, std::string& error) {
  std::vector<history::QueuedLineVerdict> queued;
  if (!store.queued_line_verdicts(queued, error)) return 0;
  int sent = 0;
  for (const history::QueuedLineVerdict& waiting : queued) {
    LineJob job(settings, waiting.job_id);
    std::string failed;
    if (!job.finish(waiting.verdict, waiting.exit_code, waiting.details, failed)) {
      // Only the first failure is reported, and the loop goes on, so one refused verdict does not
      // hold up those behind it.
      if (error.empty()) error = failed;
      continue;
    }
    std::string dropped;
    if (!store.drop_line_verdict(waiting.job_id, dropped) && error.empty()) error = dropped;
    // Counted even when the entry could not be dropped, because the server has confirmed the
    // verdict.
    ++sent;
  }
  return sent;
}

}  // namespace burnbox::line
