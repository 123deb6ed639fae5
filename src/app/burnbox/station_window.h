#pragma once

#include <functional>
#include <memory>

#include "device/device_port.h"
#include "multi/multi_window.h"
#include "multi/port_burner.h"
#include "platform/port_memory_store.h"
#include "ui/event_loop.h"
#include "ui/prompter.h"
#include "ui/window.h"

namespace burnbox::app {

// How a command that runs a window headless lets a signal close it: it hands
// over a closer while its window runs, and an empty one when it has ended.
using AttachCloser = std::function<void(std::function<void()>)>;

// Runs the multi-camera window headless under a station command's own
// controller, made by `make` from the window; a signal closes it as its
// operator would. The window's exit code.
template <typename MakeController>
int run_station_window(device::DevicePort& port, ui::Prompter& prompter, const AttachCloser& attach,
                       MakeController make) {
  std::unique_ptr<multi::PortBurner> burner = multi::make_port_burner();
  ui::EventLoop loop;
  ui::Window window(loop, prompter);
  multi::MultiWindow dialog(port, *burner, platform::PortMemoryStore());
  auto controller = make(dialog);
  attach([&loop, &window, &controller] {
    loop.post([&window, &controller] {
      if (!window.ended()) controller.on_close(window);
    });
  });
  const int code = window.run_modal(controller);
  attach({});
  return code;
}

}  // namespace burnbox::app
