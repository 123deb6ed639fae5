#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/usb/usb_camera_device.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace burnbox::sim::usb {

// Who holds an interface of the camera: nobody, the class driver, or a
// program through usbfs (a claim).
enum class Holder { kNone, kClassDriver, kUsbfs };

// The usbfs node (/dev/bus/usb/BBB/DDD) of one camera instance: answers the
// requests libusb sends on it as the kernel does. Control requests, sent
// either as asynchronous URBs or with the synchronous control request, go to
// the camera; an interface is claimed only when no driver holds it, and the
// class driver lets go of it and takes it back on request. Runs on
// umockdev's ioctl thread; the bus may mark the node gone from any thread.
class UsbdevfsNode {
 public:
  // Called with the interface and its new holder whenever it changes hands,
  // so that sysfs shows the driver; and with a line for the bus's log.
  struct Hooks {
    std::function<void(uint8_t interface_number, Holder holder)> holder_changed;
    std::function<void(const std::string& line)> log;
    // After every control request (one may have made the camera restart),
    // with the time it took to answer.
    std::function<void(std::chrono::nanoseconds answered_in)> after_request;
  };

  UsbdevfsNode(std::shared_ptr<UsbCameraDevice> device, std::string name, int device_number, Hooks hooks);
  ~UsbdevfsNode();
  UsbdevfsNode(const UsbdevfsNode&) = delete;
  UsbdevfsNode& operator=(const UsbdevfsNode&) = delete;

  // Serves the node `path` ("/dev/bus/usb/001/004") of the testbed.
  bool attach(UMockdevTestbed* testbed, const std::string& path, std::string& error);
  // The device left the bus: every request from now on answers ENODEV.
  void mark_gone();
  Holder holder(uint8_t interface_number);

 private:
  struct ClientState {
    std::vector<UMockdevIoctlData*> reapable;  // completed URBs, oldest first
    size_t read_offset = 0;
  };

  static int on_ioctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
  static int on_read(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
  static void on_vanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);

  long ioctl(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg, int& error);
  long submit_urb(ClientState& state, UMockdevIoctlData* arg, int& error);
  long reap_urb(ClientState& state, UMockdevIoctlData* arg, int& error);
  long control(UMockdevIoctlData* arg, int& error);
  long claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& error);
  long release(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& error);
  long get_driver(UMockdevIoctlData* arg, int& error);
  long driver_request(UMockdevIoctlData* arg, int& error);
  int run_control(const SetupPacket& setup, std::span<uint8_t> data);
  void set_holder(uint8_t interface_number, Holder holder, UMockdevIoctlClient* client);
  bool has_interface(uint32_t number) const;
  void log(const std::string& line);

  std::shared_ptr<UsbCameraDevice> device_;
  std::string name_;
  int device_number_;
  Hooks hooks_;
  UMockdevIoctlBase* handler_ = nullptr;

  std::mutex mutex_;
  bool gone_ = false;
  std::map<uint8_t, Holder> holders_;
  std::map<uint8_t, UMockdevIoctlClient*> claimed_by_;
  std::map<UMockdevIoctlClient*, ClientState> clients_;
};

}  // namespace burnbox::sim::usb
