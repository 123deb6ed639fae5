/*
 * Converts captured frames to images and paints one camera's tile. preview_changed() fetches the
 * latest frame, converts it if its sequence number is new, keeps the result in picture_ and
 * requests a repaint. paintEvent() converts nothing: it draws the picture of a running preview, or
 * else the first text available from note, verdict and placeholder.
 */
#include "gui/preview_view.h"

#include <QPainter>
#include <algorithm>

#include "camera/capture_preview.h"

namespace burnbox::gui {
namespace {

uint8_t clamp_byte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// ITU-R BT.601, video range.
QRgb yuv_to_rgb(int y, int u, int v) {
  // The coefficients are scaled by 256; adding 128 rounds before the shift. Sums can leave the
  // byte range: y = 255 with v = 255 gives a red of 481, which is clamped to 255.
  const int c = y - 16, d = u - 128, e = v - 128;
  return qRgb(clamp_byte((298 * c + 409 * e + 128) >> 8), clamp_byte((298 * c - 100 * d - 208 * e + 128) >> 8),
              clamp_byte((298 * c + 516 * d + 128) >> 8));
}

QImage yuy2_image(const device::VideoFrame& frame) {
  const int width = static_cast<int>(frame.format.width), height = static_cast<int>(frame.format.height);
  // Two bytes per pixel are needed, so 640 by 480 takes at least 614400. Anything shorter yields a
  // null image instead of a read past the buffer.
  if (width < 2 || height < 1 || frame.data.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 2) {
    return {};
  }
  QImage image(width, height, QImage::Format_RGB32);
  const uint8_t* in = frame.data.data();
  for (int row = 0; row < height; ++row) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    // Four bytes carry two pixels: bytes 0 and 2 are their brightness, bytes 1 and 3 the colour
    // both share.
    for (int x = 0; x + 1 < width; x += 2, in += 4) {
      out[x] = yuv_to_rgb(in[0], in[1], in[3]);
      out[x + 1] = yuv_to_rgb(in[2], in[1], in[3]);
    }
  }
  return image;
}

}  // namespace

QImage frame_image(const device::VideoFrame& frame) {
  if (frame.format.fourcc == device::kFourccYuy2) return yuy2_image(frame);
  if (frame.format.fourcc == device::kFourccMjpg) {
    return QImage::fromData(frame.data.data(), static_cast<int>(frame.data.size()), "JPG");
  }
  return {};
}

PreviewView::PreviewView(Source source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {}

void PreviewView::preview_changed() {
  const camera::CapturePreview* preview = source_();
  if (preview != nullptr && preview->running()) {
    if (std::optional<device::VideoFrame> frame = preview->latest_frame();
        frame && frame->sequence != shown_sequence_) {
      QImage image = frame_image(*frame);
      // A frame that cannot be converted leaves the last picture in place, and its sequence number
      // is not stored, so the next call tries it again.
      if (!image.isNull()) {
        picture_ = std::move(image);
        shown_sequence_ = frame->sequence;
        ++frames_shown_;
      }
    }
  }
  // Repaints even without a new frame, because a stop or a new verdict changes what the tile
  // shows.
  update();
}

void PreviewView::set_note(const QString& text, const QColor& colour) {
  if (note_ == text && note_colour_ == colour) return;
  note_ = text;
  note_colour_ = colour;
  update();
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const camera::CapturePreview* preview = source_();
  if (preview != nullptr && preview->running() && !picture_.isNull()) {
    // Fits the picture without distortion and centres it: 640 by 480 in a tile of 200 by 100
    // becomes 133 by 100, starting at x = 33, with black on both sides.
    const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, picture_);
    return;
  }
  QString text = note_;
  QColor colour = note_colour_;
  if (text.isEmpty() && preview != nullptr && preview->verdict()) {
    const camera::PreviewVerdict& verdict = *preview->verdict();
    text = QString::fromStdString(verdict.text);
    colour = QColor(verdict.colour.red, verdict.colour.green, verdict.colour.blue);
  }
  if (text.isEmpty() && !placeholder_.isEmpty()) {
    text = placeholder_;
    colour = QColor(0x70, 0x70, 0x70);
  }
  if (text.isEmpty()) return;
  QFont font = painter.font();
  font.setBold(true);
  // The text grows with the tile: 20 pixels at a height of 100, but never below 14.
  font.setPixelSize(std::max(14, height() / 5));
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

}  // namespace burnbox::gui
