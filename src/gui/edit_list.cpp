/*
 * Edits table cells in place with a single line edit that is moved over the clicked cell. A click
 * ends an edit still open, then open_editor() scrolls the cell into view and gives the editor its
 * rectangle and text. Enter, Esc and loss of focus all end in close_editor(), which reports
 * through the end_edit handler. The table item keeps its old text, so an edited value shows only
 * after set_rows() delivers it.
 */
#include "gui/edit_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace burnbox::gui {
namespace {

// Room beside the text so that the caret never sits on the editor's edge.
constexpr int kTextMargin = 5;

}  // namespace

// Being a child of the viewport, the editor shares the coordinates of visualRect(), so a cell's
// rectangle can be used as its geometry unchanged.
CellEditor::CellEditor(EditList& list) : QLineEdit(list.viewport()), list_(list) {
  setObjectName(QStringLiteral("4660"));
  setAccessibleName(QStringLiteral("Cell editor"));
  hide();
}

void CellEditor::open(int row, int column, const QRect& cell, int right_edge, Qt::Alignment alignment,
                      const QString& text) {
  // The cell and the cleared cancel flag are stored before the editor takes the focus; without the
  // reset, an earlier Esc would discard this edit too.
  row_ = row;
  column_ = column;
  cancelled_ = false;
  right_edge_ = right_edge;
  setAlignment(alignment);
  setFont(list_.font());
  setGeometry(cell);
  setText(text);
  open_ = true;
  show();
  raise();
  setFocus(Qt::MouseFocusReason);
  setCursorPosition(0);
  deselect();
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // The flag has to be set before the focus moves, because setFocus() can run focusOutEvent()
      // and close the editor at once. The explicit close_editor() covers the case where no focus
      // change arrives, and otherwise does nothing.
      cancelled_ = true;
      list_.setFocus();
      close_editor();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      list_.setFocus();
      close_editor();
      return;
    default:
      QLineEdit::keyPressEvent(event);
      // Measured after the base class has handled the key, so that text() already includes the new
      // character.
      widen_to_text();
  }
}

void CellEditor::widen_to_text() {
  // The editor's own frame and padding come on top of the measured text.
  const int padding = width() - contentsRect().width() + 4;
  // With a padding of 4, a text of 120 pixels wants 129. An editor at x = 40 with the right edge
  // at 150 stops at 110, and the text scrolls inside it. Deleting text never narrows the editor.
  const int wanted = fontMetrics().horizontalAdvance(text()) + kTextMargin + padding;
  const int widest = right_edge_ - x();
  if (width() < wanted) resize(std::min(wanted, widest), height());
}

void CellEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  close_editor();
}

void CellEditor::close_editor() {
  if (!open_) return;
  // Cleared before hide(), which can take the focus away and enter this method again; the guard
  // above then keeps the edit from being reported twice.
  open_ = false;
  const std::optional<std::string> text = cancelled_ ? std::nullopt : std::optional(this->text().toStdString());
  hide();
  list_.editor_closed(row_, column_, text);
}

EditList::EditList(QWidget* parent) : QTableWidget(parent), editor_(*this) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The signal also fires when the current cell moves within one row, so the handler can receive
  // the same row again.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_ && handlers_.select) handlers_.select(row);
  });
}

void EditList::set_columns(const std::vector<std::string>& titles, const std::vector<int>& widths) {
  setColumnCount(static_cast<int>(titles.size()));
  QStringList labels;
  for (const std::string& title : titles) labels << QString::fromStdString(title);
  setHorizontalHeaderLabels(labels);
  for (size_t i = 0; i < widths.size() && i < titles.size(); ++i) setColumnWidth(static_cast<int>(i), widths[i]);
}

void EditList::set_rows(const std::vector<std::vector<std::string>>& rows, int selected) {
  // The blocker silences the table's own signals during the fill, while the model's signals still
  // reach the view and keep it painted. filling_ guards the select handler as well.
  const QSignalBlocker blocker(this);
  filling_ = true;
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // The column count comes from set_columns(), which must run first or no cells are made. A row
    // with fewer texts than columns gets empty cells, so item() is not null for cells inside the
    // table.
    for (int c = 0; c < columnCount(); ++c) {
      const auto& cells = rows[static_cast<size_t>(r)];
      const QString text =
          static_cast<size_t>(c) < cells.size() ? QString::fromStdString(cells[static_cast<size_t>(c)]) : QString();
      QTableWidgetItem* cell = item(r, c);
      if (cell == nullptr) {
        cell = new QTableWidgetItem(text);
        cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setItem(r, c, cell);
      } else if (cell->text() != text) {
        cell->setText(text);
      }
    }
  }
  if (selected >= 0 && selected < rowCount()) {
    // An unchanged row is left alone to keep its current column. An index outside the rows, such
    // as -1, removes the mark instead.
    if (currentRow() != selected) setCurrentCell(selected, std::max(0, currentColumn()));
  } else {
    clearSelection();
    setCurrentCell(-1, -1);
  }
  filling_ = false;
}

void EditList::open_editor(int row, int column) {
  // Taking the focus from an editor that still has it ends that edit through focusOutEvent()
  // before the editor is reused.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  scrollToItem(item(row, column), QAbstractItemView::EnsureVisible);
  QRect cell = visualRect(model()->index(row, column));
  const int client_right = viewport()->width();
  if (cell.left() < 0 || cell.left() > client_right) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
    cell = visualRect(model()->index(row, column));
  }
  // QRect's right edge is inclusive, hence the -1: a column 80 wide at left = 100 in a viewport of
  // 150 gives right = 149, a width of 50.
  cell.setRight(std::min(cell.left() + columnWidth(column), client_right) - 1);
  editor_.open(row, column, cell, client_right, Qt::AlignLeft | Qt::AlignVCenter, item(row, column)->text());
}

void EditList::editor_closed(int row, int column, const std::optional<std::string>& text) {
  if (handlers_.end_edit) handlers_.end_edit(row, column, text);
}

void EditList::mousePressEvent(QMouseEvent* event) {
  // A click on the list leaves an open editor, even where the platform
  // sends no focus change (an inactive window).
  if (editor_.is_open()) editor_.finish();
  QTableWidget::mousePressEvent(event);
  // Looked up after the base class has moved the selection, since the select handler may have
  // refilled the rows by then.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    // A click below the rows opens nothing.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    return;
  }
  open_editor(index.row(), index.column());
}

void EditList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    if (!editor_.is_open() && handlers_.delete_key) handlers_.delete_key();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace burnbox::gui
