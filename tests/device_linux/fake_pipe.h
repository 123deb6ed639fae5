#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/linux/control_pipe.h"

namespace burnbox::testing {

// A control pipe that records every request and answers from a script: the
// answer of a (request, wValue, wIndex) key, or the default handler.
class FakePipe final : public device::linux_backend::ControlPipe {
 public:
  struct Sent {
    device::linux_backend::ControlSetup setup;
    std::vector<uint8_t> data;  // written bytes, or the size asked for
  };
  // Answers bytes to copy in (a read) or a negative errno.
  struct Answer {
    std::vector<uint8_t> bytes{};
    int error = 0;   // negative errno
    int count = -1;  // bytes transferred, when not the data size
  };

  int transfer(const device::linux_backend::ControlSetup& setup, std::span<uint8_t> data) override;
  void release_interface() override { ++releases; }

  void answer(uint8_t request, uint16_t value, uint16_t index, Answer answer);

  std::vector<Sent> sent;
  int releases = 0;

 private:
  std::map<uint64_t, Answer> answers_;
};

// Opens FakePipes and remembers what it was asked; `error` set makes it fail.
struct FakePipeOpener {
  std::shared_ptr<FakePipe> pipe = std::make_shared<FakePipe>();
  int error = 0;
  std::vector<std::pair<std::string, int>> opened;  // node, interface

  device::linux_backend::PipeOpener function();
};

}  // namespace burnbox::testing
