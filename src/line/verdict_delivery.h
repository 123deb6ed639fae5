#pragma once

#include <optional>
#include <string>

#include "line/line_settings.h"

namespace burnbox::history {
class HistoryStore;
}

// A job's verdict on its way to the line: sent when the job ends, or kept
// in the station's history when the server does not confirm it, and sent
// when the server answers again.
namespace burnbox::line {

class LineJob;

// Empty when the server confirmed the verdict; otherwise what the log
// says: that the verdict waits in the station's history (or, when not
// even that could keep it, that it is lost, and why).
std::string deliver_verdict(LineJob& job, const std::string& verdict, std::optional<int> exit_code,
                            const std::string& details, history::HistoryStore& store);

// Sends the verdicts that wait in the station's history; each one the
// server confirms leaves the queue. How many were sent; the first failure
// in `error` (the rest wait for the next time).
int send_queued_verdicts(const LineSettings& settings, history::HistoryStore& store, std::string& error);

}  // namespace burnbox::line
