#pragma once

// The kernel-streaming interfaces of a capture filter that the compiler's
// headers lack: the topology interface (declared by the platform's vidcap.h)
// and the maker driver's tunnel, with their interface ids and method order.
#include <ks.h>
#include <ksproxy.h>
#include <unknwn.h>
#include <windows.h>

#include <cstring>

#include "base/guid.h"

namespace burnbox::device::windows_backend {

// {720D4AC0-7533-11D0-A5D6-28DB04C10000}
inline constexpr GUID kIidKsTopologyInfo = {
    0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
// {755742BA-C3AD-450A-BF7B-8E4F9D20A830}
inline constexpr GUID kIidDriverXuTunnel = {
    0x755742BA, 0xC3AD, 0x450A, {0xBF, 0x7B, 0x8E, 0x4F, 0x9D, 0x20, 0xA8, 0x30}};

struct KsTopologyConnection {
  ULONG from_node;
  ULONG from_node_pin;
  ULONG to_node;
  ULONG to_node_pin;
};

// COM objects end by their own Release, never by a delete through an
// interface: interfaces have no destructor, as the system's headers declare them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IKsTopologyInfo : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Category(DWORD index, GUID* category) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD index, KsTopologyConnection* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeName(DWORD node, WCHAR* name, DWORD buffer_size, DWORD* name_length) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD node, REFIID iid, void** object) = 0;
};

// The maker driver's tunnel. Only Receive and Send are called; the first
// method's meaning is the driver's.
class IDriverXuTunnel : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Reserved(ULONG code, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE Receive(ULONG code, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE Send(ULONG code, BYTE* buffer) = 0;
};

#pragma GCC diagnostic pop

// The largest answer a tunnel's Receive writes: the largest control.
inline constexpr size_t kTunnelReplyBytes = 4096;

// Both sides lay a GUID out the same way (Data1 to Data3 little-endian).
inline GUID to_windows_guid(const Guid& guid) {
  GUID out;
  static_assert(sizeof out == sizeof guid.bytes);
  std::memcpy(&out, guid.bytes.data(), sizeof out);
  return out;
}
inline Guid from_windows_guid(const GUID& guid) {
  Guid out;
  std::memcpy(out.bytes.data(), &guid, sizeof guid);
  return out;
}

}  // namespace burnbox::device::windows_backend
