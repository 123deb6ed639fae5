#pragma once

#include <objbase.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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

// Keeps the process's multithreaded apartment for the object's life, on a
// thread of its own: objects made in it (and the filters' libraries it
// loaded) stay valid while the threads that made them come and go.
class ApartmentHold {
 public:
  ApartmentHold()
      : thread_([this] {
          ComApartment apartment;
          std::unique_lock lock(mutex_);
          released_.wait(lock, [this] { return release_; });
        }) {}
  ~ApartmentHold() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_one();
    thread_.join();
  }
  ApartmentHold(const ApartmentHold&) = delete;
  ApartmentHold& operator=(const ApartmentHold&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::thread thread_;
};

}  // namespace burnbox::device::windows_backend
