#include "gui/win32/win32_presenter.h"

#include <commctrl.h>

#include <algorithm>

#include "base/trace.h"
#include "camera/preview_notice.h"
#include "definitions/custom_flash_dialog.h"
#include "gui/win32/dialog_templates.h"
#include "gui/win32/wide_text.h"
#include "multi/multi_window.h"
#include "multi/multi_window_ids.h"
#include "multi/port_setting_dialog.h"
#include "multi/port_state.h"
#include "rules/string_rule_dialog.h"
#include "single/single_window.h"
#include "toolconfig/device_set_list.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::gui::win32 {
namespace {

constexpr wchar_t kNoticeClass[] = L"BurnboxPreviewNotices";
constexpr UINT kPreviewChangedMessage = WM_APP + 0x20;
constexpr UINT kPicturesReadyMessage = WM_APP + 0x21;

struct Choice {
  int resource_id = 0;
  ViewHooks hooks;
};

ViewHooks single_window_hooks(single::SingleWindow& single) {
  ViewHooks hooks;
  hooks.key = [&single](int key) { return single.on_key(key); };
  hooks.activated = [&single] {
    single.on_activate();
    return single.focused_control();
  };
  hooks.hidden = [&single] { return single.keeps_window_hidden(); };
  hooks.previews.count = 1;
  hooks.previews.control = single::ids::kPreviewFrame;
  hooks.previews.source = [&single](int) { return single.preview(); };
  hooks.query = [&single](UINT message) -> std::optional<LRESULT> {
    switch (message) {
      case single::kWmAppPowerCheck:
      case single::kWmAppDeviceMatched:
      case single::kWmAppImageLoaded:
      case single::kWmAppReserved:
      case single::kWmReservedRegistered:
        return single.answer_query(static_cast<int>(message));
      default:
        return std::nullopt;
    }
  };
  return hooks;
}

// The port rows in the colours of their states, the progress column as a
// bar; Esc does not close the window, a burn may be running.
ViewHooks multi_window_hooks(multi::MultiWindow& dialog, ui::Window& window) {
  ViewHooks hooks;
  hooks.key = [](int key) { return key == VK_ESCAPE; };
  hooks.list.widths = {55, 55, 220, 125, 120, 135, 120, 110, 110};
  hooks.list.row_colour = [&dialog](int row) -> std::optional<COLORREF> {
    if (row < 0 || row >= multi::kPortCount) return std::nullopt;
    return static_cast<COLORREF>(dialog.row_colour(row));
  };
  hooks.list.progress_column = multi::ids::kColProgress;
  hooks.list.shows_progress = [&window](int row) {
    return window.cell(multi::ids::kPortList, row, multi::ids::kColStat) == multi::stat_text(multi::kPortReady);
  };
  hooks.list.emphasised = [&dialog](int row, int column) {
    return column == multi::ids::kColStatus && row >= 0 && row < multi::kPortCount &&
           dialog.verdict(row) != multi::RowVerdict::kNone;
  };
  hooks.previews.count = multi::kPortCount;
  hooks.previews.control = multi::ids::kPreviewArea;
  hooks.previews.tiled = true;
  hooks.previews.first_note = multi::ids::kPreviewOutput;
  hooks.previews.source = [&dialog](int row) { return dialog.preview(row); };
  return hooks;
}

Choice choose(ui::Window& window, ui::Controller& controller) {
  Choice choice;
  if (auto* single = dynamic_cast<single::SingleWindow*>(&controller)) {
    choice.resource_id = kSingleWindowDialog;
    choice.hooks = single_window_hooks(*single);
  } else if (auto* config = dynamic_cast<toolconfig::ToolConfigDialog*>(&controller)) {
    choice.resource_id = kToolConfigDialog;
    choice.hooks.end_cell_edit = [config, &window](int row, int column, const std::optional<std::string>& text) {
      config->end_cell_edit(window, row, column, text);
    };
    choice.hooks.delete_key = [config, &window] { config->delete_key(window); };
    for (const toolconfig::DeviceSetColumn& column : toolconfig::kDeviceSetColumns) {
      choice.hooks.list.widths.push_back(column.width);
    }
  } else if (dynamic_cast<rules::StringRuleDialog*>(&controller) != nullptr) {
    choice.resource_id = kStringRuleDialog;
  } else if (dynamic_cast<definitions::CustomFlashDialog*>(&controller) != nullptr) {
    choice.resource_id = kCustomFlashDialog;
  } else if (auto* multi_window = dynamic_cast<multi::MultiWindow*>(&controller)) {
    choice.resource_id = kMultiWindowDialog;
    choice.hooks = multi_window_hooks(*multi_window, window);
  } else if (dynamic_cast<multi::PortSettingDialog*>(&controller) != nullptr) {
    choice.resource_id = kPortSettingDialog;
    // Pixels of the hub, hub name and port columns.
    choice.hooks.list.widths = {50, 350, 45};
  }
  return choice;
}

std::string not_made(int resource_id, DWORD error) {
  wchar_t* message = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = "dialog " + std::to_string(resource_id) + " could not be made (error " + std::to_string(error);
  if (message != nullptr) {
    std::string said = narrow(message);
    LocalFree(message);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
    if (!said.empty()) text += ": " + said;
  }
  return text + ")";
}

}  // namespace

Win32Presenter::Win32Presenter() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSW notice_class{};
  notice_class.lpfnWndProc = &Win32Presenter::notice_procedure;
  notice_class.hInstance = GetModuleHandleW(nullptr);
  notice_class.lpszClassName = kNoticeClass;
  RegisterClassW(&notice_class);  // fails harmlessly once the class exists
  notices_ =
      CreateWindowExW(0, kNoticeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, notice_class.hInstance, nullptr);
  SetWindowLongPtrW(notices_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  pictures_ = std::make_unique<PictureWorker>([this] {
    if (!pictures_pending_.exchange(true)) PostMessageW(notices_, kPicturesReadyMessage, 0, 0);
  });
  // Called on the stream's thread for every frame: only a message is posted.
  camera::set_preview_listener([this] {
    if (!preview_pending_.exchange(true)) PostMessageW(notices_, kPreviewChangedMessage, 0, 0);
  });
}

Win32Presenter::~Win32Presenter() {
  camera::set_preview_listener({});
  open_.clear();
  pictures_.reset();
  SetWindowLongPtrW(notices_, GWLP_USERDATA, 0);
  DestroyWindow(notices_);
}

LRESULT CALLBACK Win32Presenter::notice_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* presenter = reinterpret_cast<Win32Presenter*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (presenter == nullptr || (message != kPreviewChangedMessage && message != kPicturesReadyMessage)) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  const bool pictures = message == kPicturesReadyMessage;
  (pictures ? presenter->pictures_pending_ : presenter->preview_pending_) = false;
  for (const Open& open : presenter->open_) {
    if (pictures) {
      open.view->pictures_ready();
    } else {
      open.view->preview_changed();
    }
  }
  return 0;
}

void Win32Presenter::opened(ui::Window& window, ui::Controller& controller) {
  Choice choice = choose(window, controller);
  const DialogLayout* layout = dialog_layout(choice.resource_id);
  if (layout == nullptr) {
    trace("front end: no window for this dialog; it runs without one\n");
    return;
  }
  choice.hooks.previews.worker = pictures_.get();
  DialogView* parent = top_view();
  HWND owner = parent != nullptr ? parent->hwnd() : nullptr;
  auto view =
      std::make_unique<DialogView>(window, controller, choice.resource_id, *layout, std::move(choice.hooks), owner);
  if (view->hwnd() == nullptr) {
    failure_ = not_made(choice.resource_id, GetLastError());
    trace("front end: %s\n", failure_.c_str());
    return;
  }
  if (owner != nullptr) EnableWindow(owner, FALSE);
  open_.push_back({&window, std::move(view)});
  // Shown once the controller's initialisation is over (it decides whether
  // the window stays hidden), when its loop runs again.
  window.post([this, opened = &window] { show(opened); });
}

void Win32Presenter::show(const ui::Window* window) {
  // The window may have ended meanwhile: it is only compared, never used.
  auto it = std::find_if(open_.begin(), open_.end(), [window](const Open& open) { return open.window == window; });
  if (it == open_.end() || it->view->keeps_hidden()) return;
  it->view->show();
  if (open_listener_) open_listener_(*it->view);
}

void Win32Presenter::closed(ui::Window& window) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->window != &window) continue;
    // The window below takes the activation back before this one goes.
    HWND owner = GetWindow(it->view->hwnd(), GW_OWNER);
    if (owner != nullptr) EnableWindow(owner, TRUE);
    open_.erase(it);
    if (owner != nullptr) SetActiveWindow(owner);
    return;
  }
}

DialogView* Win32Presenter::top_view() const { return open_.empty() ? nullptr : open_.back().view.get(); }

DialogView* Win32Presenter::view_of(const ui::Window& window) const {
  for (const Open& open : open_) {
    if (open.window == &window) return open.view.get();
  }
  return nullptr;
}

HWND Win32Presenter::owner_window() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (IsWindowVisible(it->view->hwnd())) return it->view->hwnd();
  }
  return nullptr;
}

bool Win32Presenter::pre_translate(MSG& message) {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->view->pre_translate(message)) return true;
  }
  return false;
}

}  // namespace burnbox::gui::win32
