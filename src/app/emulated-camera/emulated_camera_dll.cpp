// burnbox-emulated-camera.dll: the in-process server of the emulated capture
// filters. Each filter, loaded from its video input entry, connects to the
// bench named by the entry's "BenchAddress" with its "BenchToken" and
// answers from the camera at its "DevicePath"; its capture pin streams that
// camera's video over a connection of its own.
#include <objbase.h>
#include <windows.h>

#include "sim/filter_link.h"
#include "sim/remote_video.h"
#include "sim/windows/emulated_capture_filter.h"
#include "sim/windows/socket_filter_link.h"

namespace {

namespace emulation = burnbox::sim::windows_emulation;

std::shared_ptr<burnbox::device::CaptureFilter> filter_from_bench(const emulation::BagReader& bag) {
  std::optional<std::string> address = bag(L"BenchAddress");
  std::optional<std::string> token = bag(L"BenchToken");
  std::optional<std::string> path = bag(L"DevicePath");
  if (!address || !token || !path) return nullptr;
  std::string error;
  // One connection per filter: the bench answers each on its own thread.
  std::shared_ptr<emulation::SocketFilterLink> link = emulation::SocketFilterLink::connect(*address, error);
  if (!link) {
    ::OutputDebugStringA(("burnbox-emulated-camera: " + error + "\n").c_str());
    return nullptr;
  }
  if (burnbox::sim::greet(*link, *token) != burnbox::kOk) return nullptr;
  return burnbox::sim::open_remote_filter(link, *path);
}

emulation::VideoOpener video_from_bench(const emulation::BagReader& bag) {
  std::optional<std::string> address = bag(L"BenchAddress");
  std::optional<std::string> token = bag(L"BenchToken");
  std::optional<std::string> path = bag(L"DevicePath");
  if (!address || !token || !path) return {};
  return [address = *address, token = *token, path = *path]() -> std::unique_ptr<burnbox::sim::RemoteVideo> {
    std::string error;
    std::shared_ptr<emulation::SocketFilterLink> link = emulation::SocketFilterLink::connect(address, error);
    if (!link) {
      ::OutputDebugStringA(("burnbox-emulated-camera: " + error + "\n").c_str());
      return nullptr;
    }
    if (burnbox::sim::greet(*link, token) != burnbox::kOk) return nullptr;
    return burnbox::sim::RemoteVideo::open(link, path);
  };
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != emulation::kEmulatedFilterClsid) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = emulation::make_emulated_filter_factory(filter_from_bench, video_from_bench);
  HRESULT result = factory->QueryInterface(iid, out);
  factory->Release();
  return result;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return emulation::emulated_filters_in_use() ? S_FALSE : S_OK;
}
