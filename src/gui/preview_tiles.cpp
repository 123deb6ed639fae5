/*
 * Arranges one preview widget per camera in a shared area and gives each camera in pop-up mode a
 * window of its own. Previews are looked up by index through source_ at each use, so no preview
 * pointer is kept between calls. preview_changed() places the tiles again, as sizes or modes may
 * have changed, then updates each tile and its pop-up.
 */
#include "gui/preview_tiles.h"

#include "camera/capture_preview.h"
#include "camera/preview_tile.h"

namespace burnbox::gui {
namespace {

// A tile's size before its preview has one of its own.
constexpr int kTileWidth = 133;
constexpr int kTileHeight = 100;

}  // namespace

PreviewTiles::PreviewTiles(int count, Source source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
  for (int index = 0; index < count; ++index) {
    // The tile is a Qt child of this widget and is deleted with it; tiles_ only refers to it.
    // Index 0 is shown as "01" and read out as "Preview 1".
    auto* tile = new PreviewView([this, index] { return source_(index); }, this);
    tile->setObjectName(QString::number(index));
    tile->setAccessibleName(QStringLiteral("Preview %1").arg(index + 1));
    tile->set_placeholder(QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')));
    tiles_.push_back(tile);
  }
  popups_.resize(static_cast<size_t>(count));
  place();
}

PreviewTiles::~PreviewTiles() = default;

void PreviewTiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PreviewTiles::place() {
  for (int index = 0; index < count(); ++index) {
    const camera::CapturePreview* preview = source_(index);
    // A preview in pop-up mode does not size its tile, which falls back to the default 133 by 100.
    const int width = preview != nullptr && !preview->popup() ? preview->tile_width : kTileWidth;
    const int height = preview != nullptr && !preview->popup() ? preview->tile_height : kTileHeight;
    const bool whole = preview != nullptr && preview->whole_area;
    const camera::Rect at = camera::preview_tile(this->width(), this->height(), width, height, index, whole);
    // A pixel of the area between neighbours tells the tiles apart.
    tile(index).setGeometry(QRect(at.left, at.top, at.width(), at.height()).adjusted(1, 1, -1, -1));
  }
}

void PreviewTiles::show_note(int index, const ui::Control& state) {
  if (index < 0 || index >= count()) return;
  tile(index).set_note(QString::fromStdString(state.text),
                       QColor(state.text_color.r, state.text_color.g, state.text_color.b));
}

void PreviewTiles::preview_changed() {
  place();
  for (int index = 0; index < count(); ++index) {
    tile(index).preview_changed();
    update_popup(index);
  }
}

void PreviewTiles::update_popup(int index) {
  const camera::CapturePreview* preview = source_(index);
  std::unique_ptr<PreviewView>& popup = popups_[static_cast<size_t>(index)];
  // The window is hidden rather than destroyed, so a later return to pop-up mode reuses it.
  if (preview == nullptr || !preview->popup()) {
    if (popup) popup->hide();
    return;
  }
  if (!popup) {
    // Made on first need and without a parent, which makes it a top-level window owned by popups_
    // alone.
    popup = std::make_unique<PreviewView>([this, index] { return source_(index); }, nullptr);
    popup->setObjectName(QStringLiteral("popup%1").arg(index));
    popup->setAccessibleName(QStringLiteral("Preview %1").arg(index + 1));
  }
  const camera::PreviewDialog& dialog = preview->dialog();
  popup->setWindowTitle(QString::fromStdString(dialog.title.empty() ? "Preview" : dialog.title));
  // An empty rectangle still gives a window of one pixel each way. The geometry is set before the
  // window is shown, so it does not first appear elsewhere.
  popup->setGeometry(dialog.rect.left, dialog.rect.top, std::max(1, dialog.rect.width()),
                     std::max(1, dialog.rect.height()));
  popup->setVisible(dialog.visible);
  popup->preview_changed();
}

}  // namespace burnbox::gui
