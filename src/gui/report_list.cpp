#include "gui/report_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace burnbox::gui {
namespace {

// "50%..." gives 50; text that does not start with a digit gives -1, which means no bar. Reading
// stops once the value reaches 1000, so "123456" gives 1234 and a long run of digits cannot
// overflow.
int leading_number(const QString& text) {
  int value = 0, i = 0;
  while (i < text.size() && text[i].isDigit() && value < 1000) value = value * 10 + text[i++].digitValue();
  return i == 0 ? -1 : value;
}

// Draws the progress column of the rows that show a bar as one, over the
// row's colour; every other cell as usual.
class ProgressDelegate : public QStyledItemDelegate {
 public:
  explicit ProgressDelegate(ReportList& list) : QStyledItemDelegate(&list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // -1 stands both for the other columns and for a row without a bar; either way the base class
    // paints the cell.
    const int value = index.column() == list_.look().progress_column ? list_.bar_value(index.row()) : -1;
    if (value < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The base class's paint is skipped for a bar, so the row's colour has to be filled in here.
    // The bar's inset of 3 and 2 pixels leaves it visible round the edge.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) painter->fillRect(option.rect, background.value<QBrush>());
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(3, 2, -3, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    // The label is built from the clamped value, so a text of "250%" shows a full bar marked 100%.
    bar.progress = std::clamp(value, 0, 100);
    bar.text = QStringLiteral("%1%").arg(bar.progress);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.palette = option.palette;
    bar.palette.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xd0));
    bar.palette.setColor(QPalette::Base, Qt::white);
    bar.palette.setColor(QPalette::Text, Qt::black);
    bar.fontMetrics = option.fontMetrics;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
  }

 private:
  ReportList& list_;
};

}  // namespace

ReportList::ReportList(Look look, QWidget* parent) : QTreeWidget(parent), look_(std::move(look)) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setAllColumnsShowFocus(false);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // setItemDelegate() takes no ownership; the delegate is freed as a child of the list.
  if (look_.progress_column >= 0) setItemDelegate(new ProgressDelegate(*this));
}

int ReportList::bar_value(int row) const {
  if (look_.progress_column < 0 || !look_.shows_progress || !look_.shows_progress(row)) return -1;
  const QTreeWidgetItem* item = topLevelItem(row);
  return item == nullptr ? -1 : leading_number(item->text(look_.progress_column));
}

void ReportList::show_columns(const std::vector<std::string>& titles) {
  QStringList labels;
  for (const std::string& title : titles) labels << QString::fromStdString(title);
  setColumnCount(static_cast<int>(titles.size()));
  setHeaderLabels(labels);
  // Columns beyond the given widths keep Qt's default width, and surplus widths are ignored.
  for (size_t column = 0; column < titles.size() && column < look_.widths.size(); ++column) {
    setColumnWidth(static_cast<int>(column), look_.widths[column]);
  }
}

void ReportList::show_control(const ui::Control& state) {
  // The header is rebuilt only when the number of columns changes, so a width the user has dragged
  // survives ordinary updates.
  if (columnCount() != static_cast<int>(state.columns.size())) show_columns(state.columns);
  const int rows = static_cast<int>(state.rows.size());
  while (topLevelItemCount() > rows) delete takeTopLevelItem(topLevelItemCount() - 1);
  while (topLevelItemCount() < rows) addTopLevelItem(new QTreeWidgetItem);
  for (int row = 0; row < rows; ++row) {
    QTreeWidgetItem& item = *topLevelItem(row);
    const std::vector<std::string>& cells = state.rows[static_cast<size_t>(row)];
    // A row with fewer cells than columns gets empty text in the rest, which clears what an
    // earlier state left there.
    for (int column = 0; column < columnCount(); ++column) {
      const QString text = static_cast<size_t>(column) < cells.size()
                               ? QString::fromStdString(cells[static_cast<size_t>(column)])
                               : QString();
      if (item.text(column) != text) item.setText(column, text);
    }
    colour_row(row, item);
  }
  // shows_progress may change its answer while the texts stay the same, so the repaint is asked
  // for explicitly.
  viewport()->update();
}

void ReportList::colour_row(int row, QTreeWidgetItem& item) {
  for (int column = 0; look_.emphasised && column < columnCount(); ++column) {
    QFont font = item.font(column);
    const bool bold = look_.emphasised(row, column);
    if (font.bold() == bold) continue;
    font.setBold(bold);
    item.setFont(column, font);
  }
  const QColor colour = look_.row_colour ? look_.row_colour(row) : QColor();
  if (item.background(0).color() == colour && item.background(0).style() != Qt::NoBrush) return;
  for (int column = 0; column < columnCount(); ++column) {
    item.setBackground(column, colour.isValid() ? QBrush(colour) : QBrush());
    item.setForeground(column, colour.isValid() ? QBrush(Qt::black) : QBrush());
  }
}

}  // namespace burnbox::gui
