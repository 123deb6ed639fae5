/*
 * Runs the single-camera window on an event loop and connects it to its surroundings. Queries are
 * posted to that loop and their answers waited for, while control changes come back through an
 * observer that feeds the log and progress sinks. The closing flag ends waits that the window will
 * no longer answer.
 */
#include "single/single_window_session.h"

#include <chrono>
#include <future>

#include "base/trace.h"

namespace burnbox::single {

SingleWindowSession::SingleWindowSession(device::DevicePort& port, const CommandLineState& command_line,
                                         ui::Prompter& prompter, LogSink log_sink)
    : window_(loop_, prompter), dialog_(port, command_line), log_sink_(std::move(log_sink)) {
  window_.set_observer([this](int id) { on_control_changed(id); });
  std::string error;
  server_ = WindowQueryServer::start(
      window_socket_path(), [this](int message) { return answer_on_ui_thread(message); }, error);
  if (!server_) trace("window queries: %s\n", error.c_str());
}

SingleWindowSession::~SingleWindowSession() {
  // Set before the server goes, so that a query still waiting gives up at its next 100 ms slice.
  closing_ = true;
  server_.reset();
  window_.set_observer({});
}

int SingleWindowSession::run() {
  window_.run_modal(dialog_);
  closing_ = true;
  return dialog_.exit_code();
}

void SingleWindowSession::request_close() {
  loop_.post([this] {
    if (!window_.ended()) dialog_.on_close(window_);
  });
}

std::filesystem::path SingleWindowSession::query_socket() const {
  return server_ ? server_->path() : std::filesystem::path();
}

std::optional<int> SingleWindowSession::answer_on_ui_thread(int message) {
  // Shared with the posted task, which may run after this wait has given up. If the window has
  // ended, the promise stays unset and the wait runs out.
  auto promise = std::make_shared<std::promise<int>>();
  std::future<int> answer = promise->get_future();
  loop_.post([this, promise, message] {
    if (window_.ended()) return;
    promise->set_value(dialog_.answer_query(message));
  });
  // The window answers between its handlers; it may also never answer again
  // because it is closing.
  for (int slice = 0; slice < 300; ++slice) {
    // 300 slices of 100 ms bound the wait to about 30 seconds.
    if (answer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) return answer.get();
    if (closing_) return std::nullopt;
  }
  return std::nullopt;
}

// The log box of a headless window is its only account of what happened;
// its new text goes to the sink as it is appended.
void SingleWindowSession::on_control_changed(int id) {
  if (id == ids::kProgress && progress_sink_) {
    progress_sink_(dialog_.job_status(), window_.control(ids::kProgress).progress);
    return;
  }
  if (id != ids::kLog || !log_sink_) return;
  const std::string text = window_.text(ids::kLog);
  // When "ab" grows to "abc", only "c" is sent; text that no longer starts with what was shown is
  // sent whole.
  if (text.compare(0, log_shown_.size(), log_shown_) == 0) {
    if (text.size() > log_shown_.size()) log_sink_(text.substr(log_shown_.size()));
  } else {
    log_sink_(text);
  }
  log_shown_ = text;
}

}  // namespace burnbox::single
