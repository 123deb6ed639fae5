#include "gui/status_picture.h"

#include <QFontMetrics>
#include <QPainter>

#include "single/dialog_ids.h"

namespace burnbox::gui {
namespace {

namespace pictures = single::pictures;

const QColor kYellow(255, 214, 0);
const QColor kGreen(0, 160, 60);
const QColor kRed(210, 20, 20);
const QColor kNeutral(220, 224, 230);

}  // namespace

PictureLook picture_look(int picture) {
  switch (picture) {
    case pictures::kRunning:
      return {"Running", kYellow, Qt::black};
    case pictures::kSuccess:
      return {"Success", kGreen, Qt::white};
    case pictures::kFail:
      return {"Fail", kRed, Qt::white};
    case pictures::kCountThree:
      return {"3", kYellow, Qt::black};
    case pictures::kCountTwo:
      return {"2", kYellow, Qt::black};
    case pictures::kCountOne:
      return {"1", kYellow, Qt::black};
    default:
      return {"", kNeutral, Qt::gray};
  }
}

// Qt no longer clears the background with this attribute, so paintEvent() must fill the whole area
// in both of its branches.
StatusPicture::StatusPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void StatusPicture::set_picture(int picture) {
  if (picture == picture_) return;
  picture_ = picture;
  const PictureLook look = picture_look(picture);
  setAccessibleDescription(QString::fromLatin1(look.word));
  update();
}

void StatusPicture::set_detail(const QString& text) {
  if (text == detail_) return;
  detail_ = text;
  setToolTip(text);
  update();
}

void StatusPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const PictureLook look = picture_look(picture_);
  const QRect area = rect();
  painter.fillRect(area, look.background);
  if (look.word[0] == '\0') {
    // The idle pattern: light diagonal hatching that says "nothing yet".
    painter.fillRect(area, QBrush(QColor(200, 205, 212), Qt::BDiagPattern));
  }
  painter.setPen(look.ink);
  QRect word_area = area;
  if (!detail_.isEmpty()) {
    // The word keeps the upper part; the detail, in letters still readable
    // from a step away, wraps in the lower one.
    word_area.setHeight(area.height() * 55 / 100);
    const QRect detail_area = area.adjusted(6, word_area.height(), -6, -4);
    QFont font = painter.font();
    font.setBold(true);
    constexpr int kSmallestDetail = 10;
    constexpr int kFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // As large as still fits: a long cause shrinks rather than loses lines.
    for (int size = std::max(kSmallestDetail, area.height() / 8); size >= kSmallestDetail; --size) {
      font.setPixelSize(size);
      if (QFontMetrics(font).boundingRect(detail_area, kFlags, detail_).height() <= detail_area.height()) break;
    }
    painter.setFont(font);
    painter.setPen(look.word[0] == '\0' ? QColor(Qt::black) : look.ink);
    painter.drawText(detail_area, kFlags, detail_);
    painter.setPen(look.ink);
  }
  if (look.word[0] != '\0') paint_word(painter, word_area, QString::fromLatin1(look.word));
  painter.setPen(QPen(QColor(90, 90, 90), 1));
  painter.drawRect(area.adjusted(0, 0, -1, -1));
}

// The word fills most of its area's height, or its width for long words.
void StatusPicture::paint_word(QPainter& painter, const QRect& area, const QString& word) const {
  QFont font = painter.font();
  font.setBold(true);
  const int by_height = area.height() * 6 / 10;
  font.setPixelSize(std::max(12, by_height));
  painter.setFont(font);
  const int text_width = painter.fontMetrics().horizontalAdvance(word);
  if (text_width > area.width() * 9 / 10) {
    font.setPixelSize(std::max(12, by_height * area.width() * 9 / 10 / std::max(1, text_width)));
    painter.setFont(font);
  }
  painter.drawText(area, Qt::AlignCenter, word);
}

}  // namespace burnbox::gui
