/*
 * Answers the reads and ioctls that a program makes on a camera's usbfs node. umockdev signals the
 * handler made in attach(); the static callbacks take the node's lock, do the work and then
 * complete the client's request with a result or an errno. Control transfers, whether synchronous
 * or submitted as URBs, meet in run_control(), which calls the device. Claims, releases and driver
 * requests all change an interface's holder through set_holder(), which also tells the hooks.
 * State per open client holds its read offset and its finished but unreaped URBs, and is dropped
 * when the client vanishes.
 */
#include "sim/usb/usbdevfs_node.h"

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/text.h"

namespace burnbox::sim::usb {
namespace {

// A control URB's buffer starts with the 8-byte setup packet; the data follows it.
constexpr size_t kSetupSize = 8;
constexpr const char* kClassDriverName = "uvcvideo";
constexpr const char* kUsbfsDriverName = "usbfs";
// What this node offers beyond the basics. No disconnect-and-claim: libusb
// then detaches the class driver by its own requests (driver query,
// disconnect), the path older kernels take.
constexpr uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;

// The memory a pointer-sized argument points to, in this process.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* out = umockdev_ioctl_data_resolve(data, offset, length, &error);
  // The message is dropped: callers see a null block and answer EFAULT.
  if (error != nullptr) g_error_free(error);
  return out;
}

// Holds a resolved block until the end of the scope.
struct Resolved {
  // May be null when the resolve failed; test it before as().
  UMockdevIoctlData* data;
  explicit Resolved(UMockdevIoctlData* d) : data(d) {}
  ~Resolved() {
    if (data != nullptr) g_object_unref(data);
  }
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(data->data);
  }
};

// These names go out to programs through the driver query, as well as into the log.
const char* holder_name(Holder holder) {
  switch (holder) {
    case Holder::kClassDriver:
      return kClassDriverName;
    case Holder::kUsbfs:
      return kUsbfsDriverName;
    case Holder::kNone:
      break;
  }
  return "none";
}

}  // namespace

UsbdevfsNode::UsbdevfsNode(std::shared_ptr<UsbCameraDevice> device, std::string name, int device_number, Hooks hooks)
    : device_(std::move(device)), name_(std::move(name)), device_number_(device_number), hooks_(std::move(hooks)) {
  // All interfaces start alike: with the class driver bound, a program must detach it before its
  // claim can succeed.
  Holder initial = device_->class_driver_binds() ? Holder::kClassDriver : Holder::kNone;
  for (const UsbInterface& i : device_->interfaces()) holders_[i.number] = initial;
}

UsbdevfsNode::~UsbdevfsNode() {
  // Null when attach() was never called, in which case no client can have queued an URB either.
  if (handler_ == nullptr) return;
  // Comes first, so that no later signal reaches a node being destroyed. The URBs still queued
  // each hold a reference that nobody will reap.
  g_signal_handlers_disconnect_by_data(handler_, this);
  for (auto& [client, state] : clients_) {
    for (UMockdevIoctlData* urb : state.reapable) g_object_unref(urb);
  }
  g_object_unref(handler_);
}

// The callbacks are connected before the node is served, so the first request already finds them.
// They get a bare pointer to this node, which must therefore stay at its address and be kept alive
// while clients may call. After a failure the handler stays in handler_ for the destructor to
// release.
bool UsbdevfsNode::attach(UMockdevTestbed* testbed, const std::string& path, std::string& error) {
  handler_ = static_cast<UMockdevIoctlBase*>(g_object_new(umockdev_ioctl_base_get_type(), nullptr));
  g_signal_connect_data(handler_, "handle-ioctl", reinterpret_cast<GCallback>(&UsbdevfsNode::on_ioctl), this, nullptr,
                        GConnectFlags{});
  g_signal_connect_data(handler_, "handle-read", reinterpret_cast<GCallback>(&UsbdevfsNode::on_read), this, nullptr,
                        GConnectFlags{});
  g_signal_connect_data(handler_, "client-vanished", reinterpret_cast<GCallback>(&UsbdevfsNode::on_vanished), this,
                        nullptr, GConnectFlags{});
  GError* failure = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed, path.c_str(), handler_, &failure)) {
    error = path + ": " + (failure != nullptr ? failure->message : "cannot serve the node");
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  return true;
}

void UsbdevfsNode::mark_gone() {
  // Waits for a request in progress to finish; requests that take the lock afterwards see the
  // device as gone.
  std::lock_guard lock(mutex_);
  gone_ = true;
}

Holder UsbdevfsNode::holder(uint8_t interface_number) {
  // Takes the lock itself. The request functions already hold it and read holders_ directly.
  std::lock_guard lock(mutex_);
  auto it = holders_.find(interface_number);
  return it == holders_.end() ? Holder::kNone : it->second;
}

void UsbdevfsNode::log(const std::string& line) {
  if (hooks_.log) hooks_.log(name_ + " " + line);
}

// Unpacks the request, runs it under the lock, and completes it after the lock is released. A
// nonzero error decides the outcome: the client then gets -1 and that errno whatever the result
// was. TRUE tells umockdev that the request has been dealt with.
int UsbdevfsNode::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
  auto* node = static_cast<UsbdevfsNode*>(self);
  int error = 0;
  long result = 0;
  {
    std::lock_guard lock(node->mutex_);
    result =
        node->ioctl(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client), error);
  }
  umockdev_ioctl_client_complete(client, error != 0 ? -1 : result, error);
  return TRUE;
}

int UsbdevfsNode::on_read(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
  // Reading the node gives the descriptors, as the kernel keeps them.
  auto* node = static_cast<UsbdevfsNode*>(self);
  // For a read, the argument is the client's buffer itself, with its size in data_len.
  UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
  long count = 0;
  int error = 0;
  {
    std::lock_guard lock(node->mutex_);
    if (node->gone_) {
      error = ENODEV;
    } else {
      ClientState& state = node->clients_[client];
      const std::vector<uint8_t>& bytes = node->device_->descriptors();
      // A seek back to the start is not passed on to the handler: a read
      // after the end starts over (libusb seeks back before it reads).
      size_t from = state.read_offset >= bytes.size() ? 0 : state.read_offset;
      // With 300 bytes of descriptors and reads of 256, the counts are 256, then 44, then 256
      // again from the start. The clamp keeps a negative data_len from turning into a huge size.
      size_t n = std::min(bytes.size() - from, static_cast<size_t>(std::max(buffer->data_len, 0)));
      std::memcpy(buffer->data, bytes.data() + from, n);
      state.read_offset = from + n;
      count = static_cast<long>(n);
    }
  }
  umockdev_ioctl_client_complete(client, error != 0 ? -1 : count, error);
  return TRUE;
}

void UsbdevfsNode::on_vanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
  // Closing the node gives up its claims; the class driver is not bound
  // again by that (the program asks for it, as libusb does on release).
  auto* node = static_cast<UsbdevfsNode*>(self);
  std::lock_guard lock(node->mutex_);
  // Collected first, because set_holder() erases from claimed_by_ and would invalidate the
  // iterator of a loop still walking it.
  std::vector<uint8_t> claims;
  for (const auto& [number, holder] : node->claimed_by_) {
    if (holder == client) claims.push_back(number);
  }
  for (uint8_t number : claims) node->set_holder(number, Holder::kNone, nullptr);
  auto it = node->clients_.find(client);
  if (it == node->clients_.end()) return;
  // Answers the program never fetched; the list owns one reference to each.
  for (UMockdevIoctlData* urb : it->second.reapable) g_object_unref(urb);
  node->clients_.erase(it);
}

// Runs with the lock held. Failure is told by setting error along with -1; success leaves error at
// 0 and returns the ioctl's own value. The client's state is created on its first request.
long UsbdevfsNode::ioctl(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg, int& error) {
  ClientState& state = clients_[client];
  // A device that left the bus: its URBs already reaped, nothing else works.
  if (gone_) {
    // Answers that were complete before the device left can still be collected; once the list is
    // empty, a reap too gives ENODEV, which tells the program to stop polling.
    if ((request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) && !state.reapable.empty()) {
      return reap_urb(state, arg, error);
    }
    error = ENODEV;
    return -1;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      Resolved caps(resolve(arg, 0, sizeof(uint32_t)));
      if (caps.data == nullptr) break;
      *caps.as<uint32_t>() = kCapabilities;
      return 0;
    }
    case USBDEVFS_CONNECTINFO: {
      Resolved info(resolve(arg, 0, sizeof(usbdevfs_connectinfo)));
      if (info.data == nullptr) break;
      info.as<usbdevfs_connectinfo>()->devnum = static_cast<unsigned>(device_number_);
      info.as<usbdevfs_connectinfo>()->slow = 0;
      return 0;
    }
    case USBDEVFS_GET_SPEED:
      // The speed is the ioctl's return value, not something written through the argument.
      return USB_SPEED_HIGH;
    case USBDEVFS_SUBMITURB:
      return submit_urb(state, arg, error);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      return reap_urb(state, arg, error);
    case USBDEVFS_DISCARDURB:
      // Every URB completes as it is submitted: none is left to cancel, so
      // the caller reaps it as done, as with a URB that finished first.
      error = EINVAL;
      return -1;
    case USBDEVFS_CONTROL:
      return control(arg, error);
    case USBDEVFS_CLAIMINTERFACE:
      return claim(client, arg, error);
    case USBDEVFS_RELEASEINTERFACE:
      return release(client, arg, error);
    case USBDEVFS_GETDRIVER:
      return get_driver(arg, error);
    case USBDEVFS_IOCTL:
      return driver_request(arg, error);
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_RESET:
    case USBDEVFS_CLEAR_HALT:
      // Accepted without effect: claims, holders and queued URBs stay as they are.
      return 0;
    default:
      error = ENOTTY;
      return -1;
  }
  // The cases that break out arrive here, their argument having failed to resolve.
  error = EFAULT;
  return -1;
}

// The common path of both kinds of control transfer. The time passed to the hook covers the
// device's work alone, not the logging, and the log line is formatted only when someone takes it.
int UsbdevfsNode::run_control(const SetupPacket& setup, std::span<uint8_t> data) {
  auto started = std::chrono::steady_clock::now();
  int result = device_->control(setup, data);
  if (hooks_.after_request) hooks_.after_request(std::chrono::steady_clock::now() - started);
  if (hooks_.log) {
    log(format("control %02x %02x %04x %04x %u -> %d", setup.request_type, setup.request, setup.value, setup.index,
               setup.length, result));
  }
  return result;
}

// Carries the transfer out before returning, so the URB is finished by the time the program can
// reap it. The resolved URB is not put in a Resolved, since on success its reference passes to the
// reapable list; each early return has to release it by hand.
long UsbdevfsNode::submit_urb(ClientState& state, UMockdevIoctlData* arg, int& error) {
  UMockdevIoctlData* urb_data = resolve(arg, 0, sizeof(usbdevfs_urb));
  if (urb_data == nullptr) {
    error = EFAULT;
    return -1;
  }
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
  if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
    // The camera's video endpoints are not emulated.
    g_object_unref(urb_data);
    error = EINVAL;
    return -1;
  }
  // The data buffer is a second pointer inside the URB, so it is resolved relative to the URB's
  // block and released at the end of this function.
  Resolved buffer(resolve(urb_data, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(urb->buffer_length)));
  if (buffer.data == nullptr) {
    g_object_unref(urb_data);
    error = EFAULT;
    return -1;
  }
  auto* bytes = buffer.as<uint8_t>();
  SetupPacket setup = SetupPacket::parse(std::span<const uint8_t, kSetupSize>(bytes, kSetupSize));
  // Bounded by both the packet and the memory behind it: a buffer of 72 leaves 64 bytes after the
  // setup, so a length of 255 gives a room of 64, and a length of 2 gives 2.
  size_t room = std::min<size_t>(setup.length, static_cast<size_t>(urb->buffer_length) - kSetupSize);
  int result = run_control(setup, std::span<uint8_t>(bytes + kSetupSize, room));
  // A refused transfer is still a successful submit. Its negative errno, such as -EPIPE for a
  // stall, travels in the URB's status and is seen on reaping.
  urb->status = result < 0 ? result : 0;
  // Counts data bytes only, without the 8 of the setup packet.
  urb->actual_length = result < 0 ? 0 : result;
  // Done at once: the answer waits for the caller's next reap.
  state.reapable.push_back(urb_data);
  return 0;
}

long UsbdevfsNode::reap_urb(ClientState& state, UMockdevIoctlData* arg, int& error) {
  // An empty reap answers at once: the caller polls, and the preload
  // carries one request at a time, so a wait here would hold every other.
  if (state.reapable.empty()) {
    error = EAGAIN;
    return -1;
  }
  // Resolved before the URB leaves the list, so that a bad pointer costs the program no answer.
  Resolved slot(resolve(arg, 0, sizeof(void*)));
  if (slot.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  // Oldest first: URBs are reaped in the order they were submitted.
  UMockdevIoctlData* urb = state.reapable.front();
  state.reapable.erase(state.reapable.begin());
  // Hands the program the address of its own URB. The list's reference is given up only
  // afterwards, as the call still needs the block.
  umockdev_ioctl_data_set_ptr(slot.data, 0, urb);
  g_object_unref(urb);
  return 0;
}

// The synchronous form: unlike an URB, a refused transfer fails the ioctl itself, so -EPIPE from
// the device becomes errno EPIPE here.
long UsbdevfsNode::control(UMockdevIoctlData* arg, int& error) {
  Resolved transfer(resolve(arg, 0, sizeof(usbdevfs_ctrltransfer)));
  if (transfer.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  auto* t = transfer.as<usbdevfs_ctrltransfer>();
  SetupPacket setup{t->bRequestType, t->bRequest, t->wValue, t->wIndex, t->wLength};
  std::vector<uint8_t> none;
  // A transfer without data may carry any pointer, so it is not resolved, and the device gets an
  // empty span. Only with a nonzero length does a null block mean EFAULT.
  Resolved data(t->wLength > 0 ? resolve(transfer.data, offsetof(usbdevfs_ctrltransfer, data), t->wLength) : nullptr);
  if (t->wLength > 0 && data.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  std::span<uint8_t> bytes =
      data.data != nullptr ? std::span<uint8_t>(data.as<uint8_t>(), t->wLength) : std::span<uint8_t>(none);
  int result = run_control(setup, bytes);
  if (result < 0) {
    error = -result;
    return -1;
  }
  return result;
}

// The range is tested before narrowing; otherwise 256 would become 0 and pass for the first
// interface.
bool UsbdevfsNode::has_interface(uint32_t number) const { return number <= 0xFF && holders_.contains(number); }

// The one place where holders change after construction, which keeps the two maps in step:
// claimed_by_ has an entry exactly for the interfaces held by usbfs. Called with the lock held,
// and so are the hooks it runs; they must not call back into functions that take it.
void UsbdevfsNode::set_holder(uint8_t interface_number, Holder holder, UMockdevIoctlClient* client) {
  holders_[interface_number] = holder;
  if (holder == Holder::kUsbfs) {
    claimed_by_[interface_number] = client;
  } else {
    claimed_by_.erase(interface_number);
  }
  log(format("interface %u %s", interface_number, holder_name(holder)));
  if (hooks_.holder_changed) hooks_.holder_changed(interface_number, holder);
}

long UsbdevfsNode::claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& error) {
  Resolved number(resolve(arg, 0, sizeof(unsigned)));
  if (number.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  unsigned interface_number = *number.as<unsigned>();
  if (!has_interface(interface_number)) {
    error = ENOENT;
    return -1;
  }
  auto n = static_cast<uint8_t>(interface_number);
  // Claiming again what this client already holds succeeds and changes nothing, so no hook runs.
  if (holders_[n] == Holder::kUsbfs && claimed_by_[n] == client) return 0;
  if (holders_[n] != Holder::kNone) {
    // The class driver, or another program, holds it.
    error = EBUSY;
    return -1;
  }
  set_holder(n, Holder::kUsbfs, client);
  return 0;
}

long UsbdevfsNode::release(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& error) {
  Resolved number(resolve(arg, 0, sizeof(unsigned)));
  if (number.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  unsigned interface_number = *number.as<unsigned>();
  // May be a truncated number; it is used only after has_interface() has accepted the full value.
  auto n = static_cast<uint8_t>(interface_number);
  // Only the client that made the claim can give it up. The interface then has no holder, and the
  // class driver returns only on a connect request.
  if (!has_interface(interface_number) || holders_[n] != Holder::kUsbfs || claimed_by_[n] != client) {
    error = EINVAL;
    return -1;
  }
  set_holder(n, Holder::kNone, nullptr);
  return 0;
}

long UsbdevfsNode::get_driver(UMockdevIoctlData* arg, int& error) {
  Resolved query(resolve(arg, 0, sizeof(usbdevfs_getdriver)));
  if (query.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  auto* q = query.as<usbdevfs_getdriver>();
  if (!has_interface(q->interface)) {
    error = EINVAL;
    return -1;
  }
  Holder holder = holders_[static_cast<uint8_t>(q->interface)];
  // How a program learns that nothing needs detaching; ENODATA is distinct from EINVAL for an
  // interface that does not exist.
  if (holder == Holder::kNone) {
    error = ENODATA;
    return -1;
  }
  // Cleared first and filled to one byte short of its size, so the name is terminated whatever its
  // length.
  std::memset(q->driver, 0, sizeof q->driver);
  std::strncpy(q->driver, holder_name(holder), sizeof q->driver - 1);
  return 0;
}

// Requests addressed to an interface's driver, wrapped in an outer ioctl. A usual round on a
// streaming camera is: the driver query says uvcvideo, disconnect leaves no holder, claim gives
// usbfs, release leaves none again, and connect brings the class driver back and returns 1.
long UsbdevfsNode::driver_request(UMockdevIoctlData* arg, int& error) {
  Resolved command(resolve(arg, 0, sizeof(usbdevfs_ioctl)));
  if (command.data == nullptr) {
    error = EFAULT;
    return -1;
  }
  auto* c = command.as<usbdevfs_ioctl>();
  if (c->ifno < 0 || !has_interface(static_cast<uint32_t>(c->ifno))) {
    error = EINVAL;
    return -1;
  }
  auto n = static_cast<uint8_t>(c->ifno);
  switch (static_cast<unsigned long>(c->ioctl_code)) {
    case USBDEVFS_DISCONNECT:
      // With no holder there is nothing to detach. Otherwise the holder is removed whichever it
      // is, and a usbfs claim loses its client entry too.
      if (holders_[n] == Holder::kNone) {
        error = ENODATA;
        return -1;
      }
      set_holder(n, Holder::kNone, nullptr);
      return 0;
    case USBDEVFS_CONNECT:
      // An interface has one holder at a time, so a claim must be released before the class driver
      // can come back.
      if (holders_[n] != Holder::kNone) {
        error = EBUSY;
        return -1;
      }
      // As the kernel: 1 when a driver took the interface, 0 when none would.
      if (!device_->class_driver_binds()) return 0;
      set_holder(n, Holder::kClassDriver, nullptr);
      return 1;
    default:
      error = ENOTTY;
      return -1;
  }
}

}  // namespace burnbox::sim::usb
