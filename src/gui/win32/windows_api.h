#pragma once

// The Windows API, for the front end's files. Its headers define IDOK and
// IDCANCEL as macros, which the window port declares as constants of its
// own: the port's headers are read first, so that both can be used; and its
// MessageBox macro would rename the port's message box type. The common
// controls' header needs the rest before it.
#include "ui/prompter.h"
#include "ui/window.h"
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#undef MessageBox
