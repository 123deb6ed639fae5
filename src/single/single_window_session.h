#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "device/device_port.h"
#include "single/command_line_info.h"
#include "single/single_window.h"
#include "single/window_query_server.h"
#include "ui/event_loop.h"
#include "ui/prompter.h"
#include "ui/window.h"

namespace burnbox::single {

// The single-camera window as the headless product runs it: the window on
// its event loop, the query socket other programs ask it through, and the
// log box's new text handed to a sink as it grows.
class SingleWindowSession {
 public:
  using LogSink = std::function<void(const std::string& text)>;
  // The progress bar moved: the job's download status byte and the percent.
  using ProgressSink = std::function<void(uint8_t status, int percent)>;

  SingleWindowSession(device::DevicePort& port, const CommandLineState& command_line, ui::Prompter& prompter,
                      LogSink log_sink = {});
  ~SingleWindowSession();

  // Runs the window until it ends; returns its exit code.
  int run();

  void set_progress_sink(ProgressSink sink) { progress_sink_ = std::move(sink); }

  // From any thread: closes the window as the operator would.
  void request_close();

  SingleWindow& dialog() { return dialog_; }
  ui::Window& window() { return window_; }
  ui::EventLoop& loop() { return loop_; }
  // Where the window answers queries; empty when it could not listen.
  std::filesystem::path query_socket() const;

 private:
  std::optional<int> answer_on_ui_thread(int message);
  void on_control_changed(int id);

  ui::EventLoop loop_;
  ui::Window window_;
  SingleWindow dialog_;
  LogSink log_sink_;
  ProgressSink progress_sink_;
  std::string log_shown_;
  std::unique_ptr<WindowQueryServer> server_;
  std::atomic<bool> closing_{false};
};

}  // namespace burnbox::single
