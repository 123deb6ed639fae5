/*
 * Keeps a window's controls as plain state in a map and runs its controller on the shared event
 * loop. Setters change the state and then call changed(), which tells the observer and the view;
 * getters read through find() and so create nothing. run_modal() ties the parts together: it
 * resets the result, lets the presenter attach, calls on_init and pumps the loop until
 * end_dialog() has stored a result or the loop quits.
 */
#include "ui/window.h"

#include <atomic>
#include <cstdlib>

#include "ui/presenter.h"

namespace burnbox::ui {

namespace {
// Read in place of an id nobody has touched: visible, enabled and unchecked.
const Control kDefaultControl;
// Forms the upper half of the timer keys: timer 5 of window 2 gets 0x200000005, apart from timer 5
// of window 1.
std::atomic<uint64_t> next_window_serial{1};
}  // namespace

Window::Window(EventLoop& loop, Prompter& prompter)
    : loop_(loop), prompter_(prompter), serial_(next_window_serial.fetch_add(1)) {}

Window::~Window() {
  // The ticks hold a pointer to this window, so none may outlive it in the loop.
  for (uint32_t id : timers_) loop_.kill_timer(timer_key(id));
}

void Window::set_title(std::string title) {
  title_ = std::move(title);
  changed(kTitle);
}

// The reference stays valid when other ids are added, as std::map does not move its nodes. Changes
// made through it notify nobody.
Control& Window::control(int id) { return controls_[id]; }

const Control* Window::find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

void Window::changed(int id) {
  if (observer_) observer_(id);
  if (view_) view_(id);
}

void Window::set_text(int id, std::string text) {
  control(id).text = std::move(text);
  changed(id);
}

std::string Window::text(int id) const {
  const Control* c = find(id);
  return c != nullptr ? c->text : std::string();
}

int Window::int_text(int id) const { return std::atoi(text(id).c_str()); }

void Window::set_visible(int id, bool visible) {
  control(id).visible = visible;
  changed(id);
}

bool Window::visible(int id) const { return (find(id) ? *find(id) : kDefaultControl).visible; }

void Window::set_enabled(int id, bool enabled) {
  control(id).enabled = enabled;
  changed(id);
}

bool Window::enabled(int id) const { return (find(id) ? *find(id) : kDefaultControl).enabled; }

void Window::set_checked(int id, bool checked) {
  control(id).checked = checked;
  changed(id);
}

bool Window::checked(int id) const { return (find(id) ? *find(id) : kDefaultControl).checked; }

void Window::set_progress(int id, int percent) {
  control(id).progress = percent;
  changed(id);
}

void Window::set_picture(int id, int picture) {
  control(id).picture = picture;
  changed(id);
}

void Window::set_text_color(int id, Rgb color) {
  control(id).text_color = color;
  changed(id);
}

void Window::set_columns(int id, std::vector<std::string> titles) {
  control(id).columns = std::move(titles);
  changed(id);
}

void Window::clear_rows(int id) {
  Control& c = control(id);
  c.rows.clear();
  c.selected_row = -1;
  changed(id);
}

int Window::add_row(int id, std::vector<std::string> cells) {
  Control& c = control(id);
  c.rows.push_back(std::move(cells));
  changed(id);
  return static_cast<int>(c.rows.size()) - 1;
}

void Window::set_cell(int id, int row, int column, std::string text) {
  Control& c = control(id);
  if (row < 0 || column < 0 || row >= static_cast<int>(c.rows.size())) return;
  auto& cells = c.rows[static_cast<size_t>(row)];
  // Fills the gap with empty cells: column 3 in a row of one cell makes a row of four.
  if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)] = std::move(text);
  changed(id);
}

std::string Window::cell(int id, int row, int column) const {
  const Control* c = find(id);
  if (c == nullptr || row < 0 || column < 0 || row >= static_cast<int>(c->rows.size())) return {};
  const auto& cells = c->rows[static_cast<size_t>(row)];
  return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : std::string();
}

int Window::row_count(int id) const {
  const Control* c = find(id);
  return c != nullptr ? static_cast<int>(c->rows.size()) : 0;
}

void Window::delete_row(int id, int row) {
  Control& c = control(id);
  if (row < 0 || row >= static_cast<int>(c.rows.size())) return;
  c.rows.erase(c.rows.begin() + row);
  // The index stays where it is while it still fits, so deleting the selected row selects the one
  // after it. Deleting the last of three rows while it is selected moves 2 to 1, and an emptied
  // list ends at -1.
  if (c.selected_row >= static_cast<int>(c.rows.size())) c.selected_row = static_cast<int>(c.rows.size()) - 1;
  changed(id);
}

void Window::select_row(int id, int row) {
  Control& c = control(id);
  c.selected_row = (row >= 0 && row < static_cast<int>(c.rows.size())) ? row : -1;
  changed(id);
}

int Window::selected_row(int id) const {
  const Control* c = find(id);
  return c != nullptr ? c->selected_row : -1;
}

void Window::set_timer(uint32_t id, uint32_t ms) {
  timers_.insert(id);
  loop_.set_timer(timer_key(id), ms, [this, id] {
    // The loop may tick after end_dialog() or while no controller runs; such ticks are dropped.
    if (controller_ != nullptr && !ended()) controller_->on_timer(*this, id);
  });
}

void Window::kill_timer(uint32_t id) {
  timers_.erase(id);
  loop_.kill_timer(timer_key(id));
}

Answer Window::message_box(const std::string& text, const std::string& caption, MessageIcon icon,
                           MessageButtons buttons) {
  return prompter_.message_box(MessageBox{text, caption, icon, buttons});
}

int Window::run_modal(Controller& controller) {
  controller_ = &controller;
  result_.reset();
  Presenter* presenter = loop_.presenter();
  if (presenter != nullptr) presenter->opened(*this, controller);
  controller.on_init(*this);
  loop_.run_while_not([this] { return ended(); });
  if (presenter != nullptr) presenter->closed(*this);
  controller_ = nullptr;
  // No result is stored when the loop quit under the dialog; that counts as a cancel.
  return result_.value_or(IDCANCEL);
}

// Just records the result: the caller runs on, and the modal loop stops when it next checks
// ended().
void Window::end_dialog(int result) { result_ = result; }

void Controller::on_close(Window& window) { window.end_dialog(IDCANCEL); }

}  // namespace burnbox::ui
