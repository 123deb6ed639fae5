#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/filter_link.h"

namespace burnbox::sim::windows_emulation {

// A filter link over TCP to burnbox-sim ks-serve (on 127.0.0.1 of the
// machine that runs wine). A send or receive that fails breaks the link for
// good: every later exchange answers nullopt.
class SocketFilterLink final : public FilterLink {
 public:
  // "HOST:PORT"; null with `error` naming the address when it cannot connect.
  static std::shared_ptr<SocketFilterLink> connect(const std::string& address, std::string& error);
  ~SocketFilterLink() override;
  SocketFilterLink(const SocketFilterLink&) = delete;
  SocketFilterLink& operator=(const SocketFilterLink&) = delete;

  std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>& request) override;

 private:
  explicit SocketFilterLink(uintptr_t socket) : socket_(socket) {}
  bool send_all(const uint8_t* data, size_t count);
  bool receive_all(uint8_t* data, size_t count);

  std::mutex mutex_;
  uintptr_t socket_;  // a SOCKET; kept out of this header with winsock2.h
  bool broken_ = false;
};

}  // namespace burnbox::sim::windows_emulation
