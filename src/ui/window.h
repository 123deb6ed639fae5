#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/event_loop.h"
#include "ui/prompter.h"

namespace burnbox::ui {

class Controller;

// One window or dialog as its controller sees it: controls by id, timers by
// id, message boxes and file dialogs, posting to the UI thread, and closing
// with a result. The headless front end keeps the state in memory; the Qt
// front end mirrors it through the change observer. Everything but post()
// runs on the UI thread.
class Window {
 public:
  Window(EventLoop& loop, Prompter& prompter);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window's caption; the observer hears of a change as id kTitle.
  static constexpr int kTitle = 0;
  void set_title(std::string title);
  const std::string& title() const { return title_; }

  // Controls. Touching an id creates the control with its defaults.
  Control& control(int id);
  const Control* find(int id) const;
  void set_text(int id, std::string text);
  std::string text(int id) const;
  int int_text(int id) const;  // the leading decimal number of the text, 0 when none
  void set_visible(int id, bool visible);
  bool visible(int id) const;
  void set_enabled(int id, bool enabled);
  bool enabled(int id) const;
  void set_checked(int id, bool checked);
  bool checked(int id) const;
  void set_progress(int id, int percent);
  void set_picture(int id, int picture);
  void set_text_color(int id, Rgb color);

  // Lists (list views, list boxes, combo boxes).
  void set_columns(int id, std::vector<std::string> titles);
  void clear_rows(int id);
  int add_row(int id, std::vector<std::string> cells);
  void set_cell(int id, int row, int column, std::string text);
  std::string cell(int id, int row, int column) const;
  int row_count(int id) const;
  void delete_row(int id, int row);
  void select_row(int id, int row);
  int selected_row(int id) const;

  // Timers and posting.
  void set_timer(uint32_t id, uint32_t ms);
  void kill_timer(uint32_t id);
  bool timer_running(uint32_t id) const { return loop_.timer_running(timer_key(id)); }
  void post(std::function<void()> task) { loop_.post(std::move(task)); }

  // Questions to the operator.
  Answer message_box(const std::string& text, const std::string& caption, MessageIcon icon,
                     MessageButtons buttons = MessageButtons::kOk);
  std::optional<std::string> file_dialog(const FileDialog& dialog) { return prompter_.file_dialog(dialog); }

  // Runs `controller` modally in this window: on_init, then events until
  // end_dialog(). Returns the result given to end_dialog.
  int run_modal(Controller& controller);
  void end_dialog(int result);
  bool ended() const { return result_.has_value(); }
  std::optional<int> result() const { return result_; }

  // Called with a control id after every change (the front end redraws it).
  void set_observer(std::function<void(int)> observer) { observer_ = std::move(observer); }
  // The same for the front end that draws the window, beside the observer
  // (a session may watch the log while the front end draws it).
  void set_view(std::function<void(int)> view) { view_ = std::move(view); }

  EventLoop& loop() { return loop_; }
  Prompter& prompter() { return prompter_; }

 private:
  // Window timers share the loop with other windows; keys keep them apart.
  uint64_t timer_key(uint32_t id) const { return (serial_ << 32) | id; }
  void changed(int id);

  EventLoop& loop_;
  Prompter& prompter_;
  Controller* controller_ = nullptr;
  std::string title_;
  std::map<int, Control> controls_;
  std::optional<int> result_;
  std::function<void(int)> observer_;
  std::function<void(int)> view_;
  uint64_t serial_;
  std::set<uint32_t> timers_;
};

// A window's or dialog's behaviour: the handlers the front end calls.
class Controller {
 public:
  virtual ~Controller() = default;
  virtual void on_init(Window& window) = 0;
  // A button click, menu command or control notification.
  virtual void on_command(Window& window, int control_id) = 0;
  virtual void on_timer(Window& window, uint32_t timer_id) { (void)window, (void)timer_id; }
  // The operator closes the window; the default ends it with 2 (IDCANCEL).
  virtual void on_close(Window& window);
};

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

}  // namespace burnbox::ui
