#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace burnbox::gui {

// The status panel: one of the window's pictures, drawn here rather than
// loaded, with its word in letters large enough to read from a step away,
// and under it the line its window wrote there (why a job failed).
class StatusPicture : public QWidget {
 public:
  explicit StatusPicture(QWidget* parent);
  void set_picture(int picture);
  int picture() const { return picture_; }
  void set_detail(const QString& text);
  const QString& detail() const { return detail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paint_word(QPainter& painter, const QRect& area, const QString& word) const;

  int picture_ = 0;
  QString detail_;
};

// The word and colours of a picture; a picture this window does not know
// (0 included) is the neutral pattern.
struct PictureLook {
  const char* word;  // empty for the neutral pattern
  QColor background;
  QColor ink;
};
PictureLook picture_look(int picture);

}  // namespace burnbox::gui
