/*
 * Presents a bench camera to DirectShow programs as a COM capture filter. The class factory gives
 * each filter the two resolvers; the filter is blank until Load, which passes them a reader of the
 * property bag and keeps the backend and the capture pin they lead to. From then on QueryInterface
 * also offers the kernel streaming, topology and tunnel interfaces that the backend supports, and
 * their calls are converted and forwarded to it. State changes go through the pin first. One mutex
 * guards the backend pointer and the length of the next tunnel reply.
 */
#include "sim/windows/emulated_capture_filter.h"

#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "base/text.h"
#include "device/windows/kernel_streaming.h"
#include "sim/windows/emulated_capture_pin.h"
#include "sim/windows/pin_enumerators.h"

namespace burnbox::sim::windows_emulation {
namespace {

using device::windows_backend::from_windows_guid;
using device::windows_backend::IDriverXuTunnel;
using device::windows_backend::IKsTopologyInfo;
using device::windows_backend::kIidDriverXuTunnel;
using device::windows_backend::kIidKsTopologyInfo;
using device::windows_backend::KsTopologyConnection;
using device::windows_backend::to_windows_guid;

// Filters, factories and LockServer locks together; emulated_filters_in_use() reports whether the
// count is above zero.
std::atomic<long> live_objects{0};

// A null pointer, which is a valid empty BSTR, gives an empty string.
std::string utf8_of(const wchar_t* text) {
  std::u16string utf16;
  for (; text != nullptr && *text != L'\0'; ++text) utf16.push_back(static_cast<char16_t>(*text));
  return utf16_to_utf8(utf16);
}

// COM objects end by their own Release, never by a delete through an
// interface, whose declarations have no destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class EmulatedFilter final : public IBaseFilter,
                             public IPersistPropertyBag,
                             public IKsControl,
                             public IKsTopologyInfo,
                             public IDriverXuTunnel {
 public:
  EmulatedFilter(FilterResolver resolve, VideoResolver resolve_video)
      : resolve_(std::move(resolve)), resolve_video_(std::move(resolve_video)) {
    ++live_objects;
  }
  ~EmulatedFilter() { --live_objects; }
  EmulatedFilter(const EmulatedFilter&) = delete;
  EmulatedFilter& operator=(const EmulatedFilter&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = interface_for(iid);
    if (*out == nullptr) return E_NOINTERFACE;
    // The reference belongs to the caller, who ends it with Release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object, and its member with it, may be gone by the
    // return.
    long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = kEmulatedFilterClsid;
    return S_OK;
  }

  // IPersistPropertyBag
  STDMETHODIMP InitNew() override { return S_OK; }
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) override {
    if (bag == nullptr) return E_POINTER;
    BagReader read = [bag](const wchar_t* name) -> std::optional<std::string> {
      VARIANT value;
      ::VariantInit(&value);
      std::optional<std::string> text;
      // Only a string counts: a value that is missing or of another type is reported to the
      // resolver as absent.
      if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) text = utf8_of(value.bstrVal);
      ::VariantClear(&value);
      return text;
    };
    std::shared_ptr<device::CaptureFilter> filter = resolve_(read);
    // A failed Load changes nothing: a backend and pin from an earlier one stay.
    if (!filter) return kDeviceGone;
    // The pin is made once. A further Load replaces the backend but keeps this pin, to which a
    // graph may be connected.
    if (resolve_video_ && !pin_) pin_ = std::make_unique<EmulatedCapturePin>(*this, resolve_video_(read));
    // Taken only for the swap, after the resolvers have run, so that their work does not hold up
    // calls that need backend().
    std::lock_guard lock(mutex_);
    filter_ = std::move(filter);
    return S_OK;
  }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

  // IMediaFilter and IBaseFilter: a filter that keeps its state, and its
  // capture pin when it has one.
  STDMETHODIMP Stop() override { return set_state(State_Stopped); }
  STDMETHODIMP Pause() override { return set_state(State_Paused); }
  STDMETHODIMP Run(REFERENCE_TIME) override { return set_state(State_Running); }
  // The timeout is not used, because set_state() has finished its change before it returns and no
  // transition is ever pending.
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    // A live source has no frame to show before it runs.
    return state_ == State_Paused && pin_ ? VFW_S_CANT_CUE : S_OK;
  }
  // The clock is accepted but not kept, so GetSyncSource answers that there is none.
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    if (clock == nullptr) return E_POINTER;
    *clock = nullptr;
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** pins) override {
    if (pins == nullptr) return E_POINTER;
    *pins = make_pin_enumerator(pin_.get());
    return S_OK;
  }
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    // The match is exact, case included. A filter without a pin answers the same as for an unknown
    // name.
    if (!pin_ || id == nullptr || std::wstring_view(id) != L"Capture") return kVfwNotFound;
    *pin = pin_.get();
    pin_->AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    *info = FILTER_INFO{};
    info->pGraph = graph_;
    // COM has the caller release the graph it gets here, so it needs a reference of its own.
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
    graph_ = graph;  // not kept alive: the graph holds the filter
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IKsControl
  STDMETHODIMP KsProperty(PKSPROPERTY property, ULONG property_length, PVOID data, ULONG data_length,
                          ULONG* bytes_returned) override {
    // The request must name a node: a plain KSPROPERTY of 24 bytes is refused, a KSP_NODE has 32.
    if (property == nullptr || property_length < sizeof(KSP_NODE)) return E_INVALIDARG;
    std::shared_ptr<device::KsControl> ks = backend() ? backend()->ks_control() : nullptr;
    if (!ks) return E_NOINTERFACE;
    const auto* node = reinterpret_cast<const KSP_NODE*>(property);
    device::KsNodeRequest request{.property_set = from_windows_guid(node->Property.Set),
                                  .id = node->Property.Id,
                                  .flags = node->Property.Flags,
                                  .node_id = node->NodeId};
    // Stays empty when `data` is null, whatever `data_length` says.
    std::span<uint8_t> buffer;
    if (data != nullptr) buffer = std::span(static_cast<uint8_t*>(data), data_length);
    uint32_t returned = 0;
    Status status = ks->property(request, buffer, returned);
    // Written on failure too, so a caller whose buffer was missing or too small can still get the
    // count the backend reported.
    if (bytes_returned != nullptr) *bytes_returned = returned;
    // Status codes have the values of HRESULTs, so they pass through unchanged.
    return static_cast<HRESULT>(status);
  }
  STDMETHODIMP KsMethod(PKSMETHOD, ULONG, PVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP KsEvent(PKSEVENT, ULONG, PVOID, ULONG, ULONG*) override { return E_NOTIMPL; }

  // IKsTopologyInfo
  STDMETHODIMP get_NumCategories(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Category(DWORD, GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumConnections(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ConnectionInfo(DWORD, KsTopologyConnection*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NodeName(DWORD node, WCHAR* name, DWORD buffer_size, DWORD* name_length) override {
    // interface_for() gives out this interface only for a backend with a topology; the topology
    // methods rely on that and do not check again.
    std::shared_ptr<device::TopologyInfo> topology = backend()->topology();
    std::string text;
    Status status = topology->node_name(node, text);
    if (status != kOk) return static_cast<HRESULT>(status);
    std::u16string wide = utf8_to_utf16(text);
    // Set before the buffer is looked at, so a first call with a null name learns the bytes to
    // provide: 14 for a name of 6 characters. That call still ends with E_INVALIDARG.
    if (name_length != nullptr) *name_length = static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR));
    if (name == nullptr || buffer_size < sizeof(WCHAR)) return E_INVALIDARG;
    // The buffer's size is in bytes and one character is kept for the terminator: 8 bytes hold 3
    // characters, and a longer name is cut there.
    size_t room = buffer_size / sizeof(WCHAR) - 1;
    size_t count = std::min(room, wide.size());
    std::copy_n(wide.begin(), count, name);
    name[count] = L'\0';
    return S_OK;
  }
  STDMETHODIMP get_NumNodes(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    uint32_t nodes = 0;
    Status status = backend()->topology()->num_nodes(nodes);
    *count = nodes;
    return static_cast<HRESULT>(status);
  }
  STDMETHODIMP get_NodeType(DWORD node, GUID* type) override {
    if (type == nullptr) return E_POINTER;
    Guid node_type;
    Status status = backend()->topology()->node_type(node, node_type);
    // The caller's GUID is left untouched when the node has no type to report.
    if (status == kOk) *type = to_windows_guid(node_type);
    return static_cast<HRESULT>(status);
  }
  STDMETHODIMP CreateNodeInstance(DWORD, REFIID, void**) override { return E_NOTIMPL; }

  // IDriverXuTunnel
  STDMETHODIMP Reserved(ULONG, BYTE*) override { return E_NOTIMPL; }
  STDMETHODIMP Send(ULONG code, BYTE* packet) override {
    if (packet == nullptr) return E_POINTER;
    // The word holds the byte count in its low 16 bits and the request in the next 8: 0x00810010
    // is request 0x81 with 16 bytes. No packet length is passed, so the caller must provide the
    // word and the value or zero word after it.
    const uint32_t word = get_le32(packet);
    const uint8_t request = static_cast<uint8_t>(word >> 16);
    // No control is larger than the reply buffer: a longer count is read or
    // answered no further than that.
    const size_t count = std::min<size_t>(word & 0xFFFF, device::windows_backend::kTunnelReplyBytes);
    // A write carries its value after the word; a read or a size query a
    // zero word.
    const size_t length = 4 + (request == protocol::kRequestSetCur ? count : 4);
    // Runs before the lock is taken, since backend() locks the same mutex, which is not recursive.
    // A write of 16 bytes passes 20, any other request 8.
    Status status = backend()->tunnel()->send(code, std::span<const uint8_t>(packet, length));
    std::lock_guard lock(mutex_);
    // Recorded whatever the status was. A size query answers with a 16-bit number, hence 2; after
    // a write, Receive gets an empty buffer. There is one length per filter, so a Send and its
    // Receive belong together.
    reply_bytes_ = request == protocol::kRequestGetCur ? count : request == protocol::kRequestGetLen ? 2 : 0;
    return static_cast<HRESULT>(status);
  }
  STDMETHODIMP Receive(ULONG code, BYTE* buffer) override {
    if (buffer == nullptr) return E_POINTER;
    size_t bytes = 0;
    {
      // Released at the end of this block, because backend() below needs the mutex again.
      std::lock_guard lock(mutex_);
      bytes = reply_bytes_;
    }
    // The driver writes its answer, no more: the length of the last request.
    return static_cast<HRESULT>(backend()->tunnel()->receive(code, std::span<uint8_t>(buffer, bytes)));
  }

 private:
  // A Win32 error as an HRESULT: 0x8007 followed by the code, 0x48F or 1167.
  static constexpr HRESULT kDeviceGone = static_cast<HRESULT>(0x8007048F);  // ERROR_DEVICE_NOT_CONNECTED
  static constexpr HRESULT kVfwNotFound = static_cast<HRESULT>(0x80040216);

  void* interface_for(REFIID iid) {
    // Each base has its own pointer, so the cast must match the interface asked for. IUnknown must
    // always give the same pointer, as COM compares objects by it, and IPersist is a base twice
    // over, so both go through IBaseFilter.
    if (iid == IID_IUnknown || iid == IID_IBaseFilter) return static_cast<IBaseFilter*>(this);
    if (iid == IID_IPersist || iid == IID_IMediaFilter) return static_cast<IBaseFilter*>(this);
    if (iid == IID_IPersistPropertyBag) return static_cast<IPersistPropertyBag*>(this);
    std::shared_ptr<device::CaptureFilter> filter = backend();
    // Before a successful Load only the interfaces above exist.
    if (!filter) return nullptr;
    if (iid == IID_IKsControl && filter->ks_control()) return static_cast<IKsControl*>(this);
    if (iid == kIidKsTopologyInfo && filter->topology()) return static_cast<IKsTopologyInfo*>(this);
    if (iid == kIidDriverXuTunnel && filter->tunnel()) return static_cast<IDriverXuTunnel*>(this);
    return nullptr;
  }
  // Returns a copy that shares ownership, so the backend outlives a call in progress even if Load
  // replaces it meanwhile.
  std::shared_ptr<device::CaptureFilter> backend() {
    std::lock_guard lock(mutex_);
    return filter_;
  }
  HRESULT set_state(FILTER_STATE state) {
    if (pin_) {
      // A pin that refuses leaves the filter's state as it was, so the two do not drift apart.
      if (HRESULT result = pin_->change_state(state); FAILED(result)) return result;
    }
    state_ = state;
    return S_OK;
  }

  // Starts at the creator's reference, which CreateInstance gives up.
  std::atomic<long> references_{1};
  FilterResolver resolve_;
  VideoResolver resolve_video_;
  std::unique_ptr<EmulatedCapturePin> pin_;  // made at Load, with the camera it names
  std::mutex mutex_;
  std::shared_ptr<device::CaptureFilter> filter_;
  // Bytes that the next Receive may fill, set by the last Send; guarded by mutex_.
  size_t reply_bytes_ = 0;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  IFilterGraph* graph_ = nullptr;
};

// Holds the resolvers and copies them into every filter it makes, so filters do not depend on the
// factory's lifetime.
class EmulatedFilterFactory final : public IClassFactory {
 public:
  EmulatedFilterFactory(FilterResolver resolve, VideoResolver resolve_video)
      : resolve_(std::move(resolve)), resolve_video_(std::move(resolve_video)) {
    ++live_objects;
  }
  ~EmulatedFilterFactory() { --live_objects; }
  EmulatedFilterFactory(const EmulatedFilterFactory&) = delete;
  EmulatedFilterFactory& operator=(const EmulatedFilterFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
  STDMETHODIMP_(ULONG) Release() override {
    long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* filter = new EmulatedFilter(resolve_, resolve_video_);
    HRESULT result = filter->QueryInterface(iid, out);
    // Gives up the creator's reference: after a successful query the count goes from 2 to 1, the
    // caller's. After a refused one it goes from 1 to 0 and the filter deletes itself.
    filter->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    // A lock counts like a live object, so it keeps the server in use with no filter left.
    lock ? ++live_objects : --live_objects;
    return S_OK;
  }

 private:
  std::atomic<long> references_{1};
  FilterResolver resolve_;
  VideoResolver resolve_video_;
};

#pragma GCC diagnostic pop

}  // namespace

// The factory comes with one reference, which the caller must release.
IClassFactory* make_emulated_filter_factory(FilterResolver resolve, VideoResolver resolve_video) {
  return new EmulatedFilterFactory(std::move(resolve), std::move(resolve_video));
}

// A snapshot: another thread may create an object right after it is read.
bool emulated_filters_in_use() { return live_objects.load() != 0; }

}  // namespace burnbox::sim::windows_emulation
