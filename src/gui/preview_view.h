#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "device/video_source.h"

namespace burnbox::camera {
class CapturePreview;
}

namespace burnbox::gui {

// Shows a camera's preview: its latest frame while it runs, and the verdict
// text in its colour on the tile after a stop or a failed start. It draws
// when told that the preview changed (preview_changed()), never on a timer.
class PreviewView : public QWidget {
 public:
  using Source = std::function<const camera::CapturePreview*()>;
  PreviewView(Source source, QWidget* parent);

  // The preview has a new frame or state; called on the UI thread.
  void preview_changed();
  // A text its window wrote on the tile ("No. 3 Wait"); while it is set it
  // shows instead of the verdict, under the picture of a running preview.
  void set_note(const QString& text, const QColor& colour);
  const QString& note() const { return note_; }
  // What an idle tile shows, dimmed (its port's number).
  void set_placeholder(const QString& text) { placeholder_ = text; }
  uint64_t frames_shown() const { return frames_shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Source source_;
  QString note_;
  QString placeholder_;
  QColor note_colour_;
  QImage picture_;
  uint64_t shown_sequence_ = 0;
  uint64_t frames_shown_ = 0;
};

// A frame as an image: YUY2 converted, MJPG decoded; a null image for any
// other format or a short buffer.
QImage frame_image(const device::VideoFrame& frame);

}  // namespace burnbox::gui
