#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/station.h"

namespace burnbox::e2e {

// A production station whose cameras sit on the emulated Linux USB bus of
// its bench: burnbox runs without --bench, under burnbox-sim usb, and
// reaches them through its Linux backend, libusb and libudev.
class UsbStation : public Station {
 protected:
  void SetUp() override;

  // burnbox-sim usb BENCH --log LOG -- burnbox ARGS... to its end, in the
  // program folder; its exit code and output.
  int usb_burnbox(const std::vector<std::string>& args, std::string* output = nullptr);
  std::unique_ptr<Process> start_usb_burnbox(const std::vector<std::string>& args);
  // The bus's log: device changes, driver changes, control requests.
  std::string bus_log() const;

 private:
  std::vector<std::string> usb_args(const std::vector<std::string>& args) const;
  int started_ = 0;
};

}  // namespace burnbox::e2e
