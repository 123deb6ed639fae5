#pragma once

#include <QLineEdit>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::gui {

class EditList;

// The editor over one cell of an EditList. Enter and leaving store, Esc
// discards; it widens while the text grows, up to the list's right edge.
class CellEditor : public QLineEdit {
 public:
  explicit CellEditor(EditList& list);
  void open(int row, int column, const QRect& cell, int right_edge, Qt::Alignment alignment, const QString& text);
  bool is_open() const { return open_; }
  // Stores the text, as leaving the editor does.
  void finish() { close_editor(); }
  int row() const { return row_; }
  int column() const { return column_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void close_editor();
  void widen_to_text();

  EditList& list_;
  bool open_ = false;
  bool cancelled_ = false;
  int row_ = -1;
  int column_ = -1;
  int right_edge_ = 0;
};

// A report-view list whose cells are edited in place: a click opens the
// editor exactly over the cell, and the Delete key (no editor open) removes
// the row at the selection mark. It keeps no cells of its own: the window's
// control holds them, and the controller hears of every end of an edit.
class EditList : public QTableWidget {
 public:
  struct Handlers {
    // row, column, and the text, or none when the edit was cancelled.
    std::function<void(int, int, const std::optional<std::string>&)> end_edit;
    std::function<void()> delete_key;
    std::function<void(int)> select;  // the selection mark moved (-1: none)
  };

  explicit EditList(QWidget* parent);
  void set_handlers(Handlers handlers) { handlers_ = std::move(handlers); }
  void set_columns(const std::vector<std::string>& titles, const std::vector<int>& widths);
  void set_rows(const std::vector<std::vector<std::string>>& rows, int selected);

  void open_editor(int row, int column);
  CellEditor& editor() { return editor_; }
  void editor_closed(int row, int column, const std::optional<std::string>& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Handlers handlers_;
  CellEditor editor_;
  bool filling_ = false;
};

}  // namespace burnbox::gui
