#pragma once

#include <QColor>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "ui/control.h"

namespace burnbox::gui {

// A read-only list view in report style, drawn from its control's columns
// and rows: columns of fixed pixel widths, each row in its own colour, and
// optionally one column drawn as a progress bar filled to the leading number
// of its text ("50%...").
class ReportList : public QTreeWidget {
 public:
  struct Look {
    std::vector<int> widths;  // pixels, by column
    // A row's background; an invalid colour leaves the list's own.
    std::function<QColor(int row)> row_colour;
    int progress_column = -1;
    // Whether the row shows its bar (else the column's text).
    std::function<bool(int row)> shows_progress;
    // A cell drawn in bold, to be read from a step away.
    std::function<bool(int row, int column)> emphasised;
  };

  ReportList(Look look, QWidget* parent);

  void show_control(const ui::Control& state);
  const Look& look() const { return look_; }
  // The percentage the bar of `row` shows, or -1 when it shows none.
  int bar_value(int row) const;

 private:
  void show_columns(const std::vector<std::string>& titles);
  void colour_row(int row, QTreeWidgetItem& item);

  Look look_;
};

}  // namespace burnbox::gui
