#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

namespace burnbox::device::windows_backend {

// The USB host controller and hub drivers as the backend reaches them: a
// handle opened by name ("\\.\HCD0", "\\.\" + a hub's name) and control
// requests on it. An interface of its own because wine has no USB tree: a
// fake answers there with the drivers' structures.
class HubDriverIo {
 public:
  using Handle = uintptr_t;
  static constexpr Handle kNoHandle = 0;

  virtual ~HubDriverIo() = default;
  // kNoHandle when the name does not open.
  virtual Handle open(const std::wstring& name) = 0;
  virtual void close(Handle handle) = 0;
  // DeviceIoControl: false with the system's `error` on failure.
  virtual bool control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned,
                       DWORD& error) = 0;
};

// The machine's drivers: CreateFileW for write access with write sharing,
// DeviceIoControl.
class SystemHubDriverIo final : public HubDriverIo {
 public:
  Handle open(const std::wstring& name) override;
  void close(Handle handle) override;
  bool control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned,
               DWORD& error) override;
};

}  // namespace burnbox::device::windows_backend
