#pragma once

#include <QWidget>

namespace burnbox::gui {

// The status panel: one of the window's pictures, drawn here rather than
// loaded, with its word in letters large enough to read from a step away.
class StatusPicture : public QWidget {
 public:
  explicit StatusPicture(QWidget* parent);
  void set_picture(int picture);
  int picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int picture_ = 0;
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
