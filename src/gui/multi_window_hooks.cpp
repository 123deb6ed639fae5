#include "gui/multi_window_hooks.h"

#include <QLabel>

#include "gui/preview_tiles.h"
#include "gui/report_list.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_setting_dialog.h"

namespace burnbox::gui {
namespace {

namespace ids = multi::ids;

// Pixels of the port list's columns. The three strings the ports receive
// (collapsed in the original list) are shown too: the operator checks the
// serial numbers at a glance.
const std::vector<int> kPortColumnWidths = {55, 55, 220, 125, 120, 135, 120, 110, 110};
const std::vector<int> kHubColumnWidths = {50, 350, 45};

// The list's face where it is installed, else the desktop's sans face, at
// the list's character height.
QFont font_of(int pixel_height) {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPixelSize(pixel_height);
  return font;
}

constexpr int kEscapeKey = 0x1B;

QColor row_colour(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

bool is_preview_output(int id) { return id >= ids::kPreviewOutput && id < ids::kPreviewOutput + multi::kPortCount; }

}  // namespace

QFont port_list_font() { return font_of(14); }
QFont camera_count_font() { return font_of(32); }

ViewHooks multi_window_hooks(multi::MultiWindow& dialog, ui::Window& window) {
  ViewHooks hooks;
  // Escape does not close the window: a burn may be running.
  hooks.key = [](int key) { return key == kEscapeKey; };
  // The tiles live as long as the view that made them; the hooks only reach
  // them through it.
  auto tiles = std::make_shared<PreviewTiles*>(nullptr);
  hooks.custom.make = [&dialog, &window, tiles](const ControlLayout& control, QWidget* parent) -> QWidget* {
    switch (control.id) {
      case ids::kPortList: {
        ReportList::Look look;
        look.widths = kPortColumnWidths;
        look.row_colour = [&dialog](int row) {
          return row < multi::kPortCount ? row_colour(dialog.row_colour(row)) : QColor();
        };
        look.progress_column = ids::kColProgress;
        look.emphasised = [&dialog](int row, int column) {
          return column == ids::kColStatus && row < multi::kPortCount &&
                 dialog.verdict(row) != multi::RowVerdict::kNone;
        };
        look.shows_progress = [&window](int row) {
          return window.cell(ids::kPortList, row, ids::kColStat) == multi::stat_text(multi::kPortReady);
        };
        auto* list = new ReportList(std::move(look), parent);
        list->setFont(port_list_font());
        return list;
      }
      case ids::kCameraCount: {
        auto* label = new QLabel(parent);
        label->setFont(camera_count_font());
        label->setAlignment(Qt::AlignCenter);
        return label;
      }
      case ids::kPreviewArea:
        *tiles = new PreviewTiles(
            multi::kPortCount, [&dialog](int row) { return dialog.preview(row); }, parent);
        return *tiles;
      default:
        return new QWidget(parent);
    }
  };
  hooks.custom.apply = [](const ControlLayout& control, QWidget* widget, const ui::Control& state) {
    if (control.id == ids::kPortList) static_cast<ReportList*>(widget)->show_control(state);
  };
  hooks.custom.unplaced = [tiles](int id, const ui::Control& state) {
    if (*tiles != nullptr && is_preview_output(id)) (*tiles)->show_note(id - ids::kPreviewOutput, state);
  };
  hooks.custom.preview_changed = [tiles] {
    if (*tiles != nullptr) (*tiles)->preview_changed();
  };
  return hooks;
}

ViewHooks port_setting_hooks() {
  ViewHooks hooks;
  hooks.custom.make = [](const ControlLayout&, QWidget* parent) -> QWidget* {
    ReportList::Look look;
    look.widths = kHubColumnWidths;
    return new ReportList(std::move(look), parent);
  };
  hooks.custom.apply = [](const ControlLayout&, QWidget* widget, const ui::Control& state) {
    static_cast<ReportList*>(widget)->show_control(state);
  };
  return hooks;
}

}  // namespace burnbox::gui
