#include "device/windows/frame_grabber_callback.h"

namespace burnbox::device::windows_backend {

STDMETHODIMP FrameGrabberCallback::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_ISampleGrabberCB) return E_NOINTERFACE;
  *out = static_cast<ISampleGrabberCB*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) FrameGrabberCallback::Release() {
  long left = --references_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP FrameGrabberCallback::BufferCB(double, BYTE* buffer, long length) {
  if (!open_ || buffer == nullptr || length <= 0) return S_OK;
  VideoFrame frame;
  frame.format = format_;
  frame.sequence = sequence_++;
  frame.data.assign(buffer, buffer + length);
  if (on_frame_) on_frame_(frame);
  return S_OK;
}

}  // namespace burnbox::device::windows_backend
