/*
 * Pins how HRESULT answers become Status codes: status_from_hresult runs over a table of answers
 * and expected statuses, while size_query_status also weighs the length that came with the answer.
 */
#include "device/windows/windows_status.h"

#include <gtest/gtest.h>

namespace burnbox::device::windows_backend {
namespace {

TEST(WindowsStatusTest, FilterAnswersBecomeTheStatusesTheChannelActsOn) {
  struct Case {
    HRESULT answer;
    Status status;
  };
  // The 0x8007xxxx literals are unsigned, so they need the cast to the signed HRESULT: a braced
  // initializer rejects the narrowing. S_FALSE must give kFail although SUCCEEDED accepts it, so
  // the mapping cannot rest on the sign bit alone.
  const Case cases[] = {
      {S_OK, kOk},
      {static_cast<HRESULT>(0x80070015), kStatusNotReady},
      {static_cast<HRESULT>(0x800700AA), kStatusNotReady},  // busy
      {static_cast<HRESULT>(0x80070492), kStatusSetNotFound},
      {static_cast<HRESULT>(0x800700EA), kStatusMoreData},
      {static_cast<HRESULT>(0x8007001F), kStatusDeviceNotFunctioning},
      {static_cast<HRESULT>(0x8007048F), kStatusDeviceNotFunctioning},  // not connected
      {static_cast<HRESULT>(0x800701B1), kStatusDeviceNotFunctioning},  // no such device
      {static_cast<HRESULT>(0x8007045D), kStatusDeviceNotFunctioning},  // I/O device error
      {static_cast<HRESULT>(0x80070079), kStatusDeviceNotFunctioning},  // semaphore timeout
      {RPC_E_DISCONNECTED, kStatusDeviceNotFunctioning},
      {E_POINTER, E_POINTER_STATUS},
      {E_FAIL, E_FAIL_STATUS},
      {E_INVALIDARG, kStatusInvalidArgument},
      {S_FALSE, kFail},
  };
  for (const Case& c : cases) EXPECT_EQ(status_from_hresult(c.answer), c.status) << std::hex << c.answer;
}

TEST(WindowsStatusTest, ASizeQueryAnsweredInsufficientBufferWithALengthIsMoreData) {
  EXPECT_EQ(size_query_status(static_cast<HRESULT>(0x8007007A), 1024), kStatusMoreData);
  // The length decides: 0x8007007A with 1024 is more data, with 0 it stays an error.
  EXPECT_EQ(size_query_status(static_cast<HRESULT>(0x8007007A), 0), kStatusInsufficientBuffer);
  EXPECT_EQ(size_query_status(static_cast<HRESULT>(0x800700EA), 2), kStatusMoreData);
  EXPECT_EQ(size_query_status(S_OK, 0), kOk) << "success is returned as it is";
}

}  // namespace
}  // namespace burnbox::device::windows_backend
