#include "sim/windows/pin_enumerators.h"

#include <atomic>
#include <mutex>

#include "device/windows/video_media_type.h"

namespace burnbox::sim::windows_emulation {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// What both enumerators share: a position over `count` items, guarded for
// callers on several threads.
template <typename Interface>
class Enumerator : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != interface_id()) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
  STDMETHODIMP_(ULONG) Release() override {
    long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP Skip(ULONG count) override {
    std::lock_guard lock(mutex_);
    const size_t room = size() - position_;
    position_ += std::min<size_t>(room, count);
    return count <= room ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    std::lock_guard lock(mutex_);
    position_ = 0;
    return S_OK;
  }

 protected:
  virtual ~Enumerator() = default;
  virtual REFIID interface_id() const = 0;
  virtual size_t size() const = 0;

  std::mutex mutex_;
  size_t position_ = 0;

 private:
  std::atomic<long> references_{1};
};

class PinEnumerator final : public Enumerator<IEnumPins> {
 public:
  explicit PinEnumerator(IPin* pin) : pin_(pin) {
    if (pin_ != nullptr) pin_->AddRef();
  }
  ~PinEnumerator() override {
    if (pin_ != nullptr) pin_->Release();
  }
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    ULONG given = 0;
    for (; given < count && position_ < size(); ++given, ++position_) {
      pins[given] = pin_;
      pin_->AddRef();
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    auto* copy = new PinEnumerator(pin_);
    std::lock_guard lock(mutex_);
    copy->position_ = position_;
    *out = copy;
    return S_OK;
  }

 private:
  REFIID interface_id() const override { return IID_IEnumPins; }
  size_t size() const override { return pin_ == nullptr ? 0 : 1; }
  IPin* pin_;
};

class MediaTypeEnumerator final : public Enumerator<IEnumMediaTypes> {
 public:
  explicit MediaTypeEnumerator(std::vector<device::VideoFormat> formats) : formats_(std::move(formats)) {}
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    ULONG given = 0;
    for (; given < count && position_ < size(); ++given, ++position_) {
      types[given] = device::windows_backend::new_media_type(formats_[position_]);
      if (types[given] == nullptr) break;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (out == nullptr) return E_POINTER;
    auto* copy = new MediaTypeEnumerator(formats_);
    std::lock_guard lock(mutex_);
    copy->position_ = position_;
    *out = copy;
    return S_OK;
  }

 private:
  REFIID interface_id() const override { return IID_IEnumMediaTypes; }
  size_t size() const override { return formats_.size(); }
  const std::vector<device::VideoFormat> formats_;
};

#pragma GCC diagnostic pop

}  // namespace

IEnumPins* make_pin_enumerator(IPin* pin) { return new PinEnumerator(pin); }

IEnumMediaTypes* make_media_type_enumerator(std::vector<device::VideoFormat> formats) {
  return new MediaTypeEnumerator(std::move(formats));
}

}  // namespace burnbox::sim::windows_emulation
