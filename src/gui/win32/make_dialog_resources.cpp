// Writes the dialog templates of the Win32 front end (a .rc file for windres)
// from the same control tables the Qt front end lays its windows out with,
// so that both front ends place every control at the same dialog units.
// Built and run on the build machine.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "gui/dialog_layout.h"
#include "gui/win32/dialog_templates.h"

namespace {

using burnbox::gui::ControlKind;
using burnbox::gui::ControlLayout;
using burnbox::gui::DialogLayout;

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct WindowClass {
  const char* name;
  const char* style;
};

WindowClass window_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
      return {"Button", "BS_PUSHBUTTON | WS_TABSTOP"};
    case ControlKind::kCheckBox:
      return {"Button", "BS_AUTOCHECKBOX | WS_TABSTOP"};
    case ControlKind::kRadio:
      // The controller decides which of a pair is set.
      return {"Button", "BS_RADIOBUTTON | WS_TABSTOP"};
    case ControlKind::kEdit:
      return {"Edit", "ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP"};
    case ControlKind::kReadOnlyEdit:
      return {"Edit", "ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP"};
    case ControlKind::kLog:
    case ControlKind::kMultiLineText:
      return {"Edit",
              "ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER"};
    case ControlKind::kLabel:
      return {"Static", "SS_LEFT | SS_NOPREFIX"};
    case ControlKind::kBigLabel:
      return {"Static", "SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX"};
    case ControlKind::kGroupBox:
    case ControlKind::kFrame:
      return {"Button", "BS_GROUPBOX"};
    case ControlKind::kListBox:
      return {"ListBox", "LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP"};
    case ControlKind::kComboBox:
      return {"ComboBox", "CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP"};
    case ControlKind::kEditList:
      return {"SysListView32", "LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP"};
    case ControlKind::kProgress:
      return {"msctls_progress32", "WS_BORDER"};
    case ControlKind::kStatusPicture:
    case ControlKind::kPreviewFrame:
      return {"Static", "SS_OWNERDRAW"};
    case ControlKind::kCustom:
      break;
  }
  return {"Static", "SS_OWNERDRAW"};
}

// A port list of the multi-camera windows is a report list view; their other
// own widgets are drawn by the front end.
WindowClass custom_class(int dialog_id, int control_id) {
  if (burnbox::gui::win32::is_port_list(dialog_id, control_id)) {
    return {"SysListView32",
            "LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP"};
  }
  return {"Static", "SS_OWNERDRAW"};
}

void write_dialog(std::ofstream& out, int dialog_id, const DialogLayout& layout) {
  const bool stand_in_font = layout.font_family == "DejaVu Sans";
  out << dialog_id << " DIALOGEX 0, 0, " << layout.width << ", " << layout.height << "\n"
      << "STYLE DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX\n"
      << "CAPTION " << quoted(layout.caption)
      << "\n"
      // The Linux build's stand-in font is the system's dialog font here.
      << "FONT " << (stand_in_font ? 8 : layout.font_points) << ", "
      << quoted(stand_in_font ? "MS Shell Dlg" : layout.font_family) << ", 400, 0, 0x1\n"
      << "BEGIN\n";
  for (const ControlLayout& control : layout.controls) {
    const WindowClass cls =
        control.kind == ControlKind::kCustom ? custom_class(dialog_id, control.id) : window_class(control.kind);
    // A drop-down list's height is that of its open list.
    const int height = control.kind == ControlKind::kComboBox ? control.height * 8 : control.height;
    out << "  CONTROL " << quoted(control.kind == ControlKind::kFrame ? "" : control.caption) << ", " << control.id
        << ", " << quoted(cls.name) << ", " << cls.style << (control.hidden ? " | NOT WS_VISIBLE" : "")
        << (control.disabled ? " | WS_DISABLED" : "") << ", " << control.x << ", " << control.y << ", " << control.width
        << ", " << height << "\n";
  }
  out << "END\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.rc\n", argv[0]);
    return 64;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by make_dialog_resources from the windows' control tables.\n"
      << "#pragma code_page(65001)\n\n";
  for (const burnbox::gui::win32::DialogTemplate& dialog : burnbox::gui::win32::dialog_templates()) {
    write_dialog(out, dialog.resource_id, dialog.layout());
  }
  out.close();
  return out ? 0 : 74;
}
