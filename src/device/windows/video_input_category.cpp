#include "device/windows/video_input_category.h"

#include <dshow.h>
#include <oleauto.h>

#include "base/text.h"

namespace burnbox::device::windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

std::string utf8_of(const wchar_t* text) {
  std::u16string utf16;
  for (; text != nullptr && *text != L'\0'; ++text) utf16.push_back(static_cast<char16_t>(*text));
  return utf16_to_utf8(utf16);
}

// A text property of the moniker's property bag; empty when it has none.
std::string bag_text(IPropertyBag& bag, const wchar_t* name) {
  VARIANT value;
  ::VariantInit(&value);
  std::string text;
  if (SUCCEEDED(bag.Read(name, &value, nullptr)) && value.vt == VT_BSTR) text = utf8_of(value.bstrVal);
  ::VariantClear(&value);
  return text;
}

}  // namespace

Status enumerate_video_inputs(std::vector<VideoInputEntry>& out) {
  out.clear();
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(::CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.GetAddressOf())))) {
    return kFail;
  }
  ComPtr<IEnumMoniker> monikers;
  // S_FALSE: the category is empty.
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.GetAddressOf(), 0) != S_OK) {
    return kFail;
  }
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    VideoInputEntry entry;
    ComPtr<IPropertyBag> bag;
    if (SUCCEEDED(
            moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf())))) {
      entry.device_path = bag_text(*bag.Get(), L"DevicePath");
      entry.friendly_name = bag_text(*bag.Get(), L"FriendlyName");
    }
    entry.moniker = moniker;
    out.push_back(std::move(entry));
  }
  return out.empty() ? kFail : kOk;
}

std::shared_ptr<DirectShowCaptureFilter> bind_capture_filter(const VideoInputEntry& entry) {
  if (!entry.moniker) return nullptr;
  ComPtr<IBaseFilter> filter;
  if (FAILED(entry.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                         reinterpret_cast<void**>(filter.GetAddressOf())))) {
    return nullptr;
  }
  return std::make_shared<DirectShowCaptureFilter>(filter);
}

}  // namespace burnbox::device::windows_backend
