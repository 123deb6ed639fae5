#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "gui/preview_view.h"
#include "ui/control.h"

namespace burnbox::gui {

// The previews of several cameras in one area of a window: one tile each,
// placed as the previews place their video (tiles of the preview's size row
// by row, one column more than fit whole), each drawing its camera's frames,
// the verdict after a stop, or the text its window wrote on the tile. A
// preview in pop-up mode has a window of its own instead, shown while its
// preview shows it.
class PreviewTiles : public QWidget {
 public:
  // The preview of tile `index`; null while there is none.
  using Source = std::function<const camera::CapturePreview*(int index)>;
  PreviewTiles(int count, Source source, QWidget* parent);
  ~PreviewTiles() override;

  // The control that holds tile `index`'s text changed.
  void show_note(int index, const ui::Control& state);
  // Some preview has a new frame or state.
  void preview_changed();

  PreviewView& tile(int index) const { return *tiles_[static_cast<size_t>(index)]; }
  int count() const { return static_cast<int>(tiles_.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void update_popup(int index);

  Source source_;
  std::vector<PreviewView*> tiles_;
  std::vector<std::unique_ptr<PreviewView>> popups_;
};

}  // namespace burnbox::gui
