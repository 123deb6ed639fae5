#pragma once

#include <objbase.h>

namespace burnbox::device::windows_backend {

// COM in the multithreaded apartment on the calling thread for the scope's
// length. A thread that is already in an apartment keeps it.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace burnbox::device::windows_backend
