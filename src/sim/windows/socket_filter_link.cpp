#include "sim/windows/socket_filter_link.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>

#include "sim/filter_wire.h"

namespace burnbox::sim::windows_emulation {
namespace {

// Winsock is started once per process and left running: links come and go
// with the filters of the process.
bool start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::shared_ptr<SocketFilterLink> SocketFilterLink::connect(const std::string& address, std::string& error) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
    error = "the bench's address '" + address + "' is not HOST:PORT";
    return nullptr;
  }
  if (!start_winsock()) {
    error = "cannot start Winsock";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0) {
    error = "cannot resolve the bench's address " + address;
    return nullptr;
  }
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  bool connected = s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  ::freeaddrinfo(found);
  if (!connected) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    error = "cannot connect to the bench at " + address + " (error " + std::to_string(::WSAGetLastError()) + ")";
    return nullptr;
  }
  BOOL yes = TRUE;
  // Every request waits for its answer: small messages must leave at once.
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  return std::shared_ptr<SocketFilterLink>(new SocketFilterLink(static_cast<uintptr_t>(s)));
}

SocketFilterLink::~SocketFilterLink() { ::closesocket(socket_); }

bool SocketFilterLink::send_all(const uint8_t* data, size_t count) {
  while (count > 0) {
    int sent = ::send(socket_, reinterpret_cast<const char*>(data), static_cast<int>(count), 0);
    if (sent <= 0) return false;
    data += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

bool SocketFilterLink::receive_all(uint8_t* data, size_t count) {
  while (count > 0) {
    int got = ::recv(socket_, reinterpret_cast<char*>(data), static_cast<int>(count), 0);
    if (got <= 0) return false;
    data += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

std::optional<std::vector<uint8_t>> SocketFilterLink::exchange(const std::vector<uint8_t>& request) {
  std::lock_guard lock(mutex_);
  if (broken_) return std::nullopt;
  std::vector<uint8_t> out = wire::message_of(request);
  std::array<uint8_t, 4> header{};
  std::optional<uint32_t> length;
  std::vector<uint8_t> answer;
  if (send_all(out.data(), out.size()) && receive_all(header.data(), header.size()) &&
      (length = wire::answer_body_length(header))) {
    answer.resize(*length);
    if (receive_all(answer.data(), answer.size())) return answer;
  }
  broken_ = true;
  return std::nullopt;
}

}  // namespace burnbox::sim::windows_emulation
