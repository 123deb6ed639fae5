/*
 * Runs a Window on an EventLoop with a ScriptedPrompter answering its message boxes. The tests
 * take a modal dialog from timer ticks to a posted close, pass a worker thread's text change
 * through the loop, and check list rows and selection after edits.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/scripted_prompter.h"

namespace burnbox::ui {
namespace {

// A dialog that counts timer ticks, closes itself from a posted task and
// asks one question on the way.
class CountingDialog : public Controller {
 public:
  void on_init(Window& window) override {
    window.set_text(1001, "started");
    window.set_timer(7, 100);
  }
  void on_command(Window& window, int control_id) override {
    if (control_id == IDOK) {
      answer = window.message_box("Really?", "Question", MessageIcon::kQuestion, MessageButtons::kYesNo);
      window.end_dialog(IDOK);
    }
  }
  void on_timer(Window& window, uint32_t timer_id) override {
    if (timer_id == 7 && ++ticks == 3) {
      // Stopped before the close is posted, so a fourth tick cannot push the count past the 3 the
      // test expects.
      window.kill_timer(7);
      window.post([this, &window] { on_command(window, IDOK); });
    }
  }
  int ticks = 0;
  Answer answer = Answer::kCancel;
};

TEST(HeadlessWindow, RunsTimersAndPostedTasksUntilTheDialogEnds) {
  EventLoop loop;
  ScriptedPrompter prompter;
  prompter.answers = {Answer::kYes};
  Window window(loop, prompter);
  CountingDialog dialog;
  EXPECT_EQ(window.run_modal(dialog), IDOK);
  EXPECT_EQ(dialog.ticks, 3);
  EXPECT_EQ(dialog.answer, Answer::kYes);
  EXPECT_EQ(window.text(1001), "started");
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Question");
  EXPECT_FALSE(window.timer_running(7));
}

TEST(HeadlessWindow, WorkersReachTheWindowOnlyByPosting) {
  EventLoop loop;
  ScriptedPrompter prompter;
  Window window(loop, prompter);
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    window.post([&] { window.set_text(5, "from worker"); });
    worker_done = true;
  });
  // Protocol time is scaled down in tests; the limit leaves a loaded machine
  // seconds of real time to schedule the worker.
  constexpr uint32_t kWorkerLimitMs = 5'000'000;
  // worker_done turns true once the task is posted, perhaps before it has run, so the text is
  // checked too.
  EXPECT_TRUE(loop.run_until([&] { return worker_done && window.text(5) == "from worker"; }, kWorkerLimitMs));
  worker.join();
}

TEST(HeadlessWindow, ListRowsAndSelectionStayConsistent) {
  EventLoop loop;
  ScriptedPrompter prompter;
  Window window(loop, prompter);
  window.add_row(1, {"a", "1"});
  window.add_row(1, {"b"});
  // Row 1 holds one cell, so writing column 3 leaves a gap, and column 2 must read as empty.
  window.set_cell(1, 1, 3, "far");
  window.select_row(1, 1);
  EXPECT_EQ(window.cell(1, 1, 3), "far");
  EXPECT_EQ(window.cell(1, 1, 2), "");
  // This removes the selected last row, so the selection must drop from 1 to 0.
  window.delete_row(1, 1);
  EXPECT_EQ(window.row_count(1), 1);
  EXPECT_EQ(window.selected_row(1), 0);
  // Row 5 is past the one row left and must read as empty.
  EXPECT_EQ(window.cell(1, 5, 0), "");
}

}  // namespace
}  // namespace burnbox::ui
