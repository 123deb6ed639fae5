#pragma once

#include <cstdint>

namespace burnbox {

// Results of the product keep the device protocol's numbers: 0 success, 1 the
// component's own failure (or nothing done), 160 an operation that does not
// handle the family or flash type, negative values HRESULT-style statuses
// passed up from the channel.
using Status = int32_t;

constexpr Status kOk = 0;
constexpr Status kFail = 1;
constexpr Status kUnsupported = 160;

[[nodiscard]] constexpr Status hresult(uint32_t value) { return static_cast<Status>(value); }

// HRESULT-style statuses that the channel, the bench and the Linux backend use.
constexpr Status E_POINTER_STATUS = hresult(0x80004003);             // no interface / null pointer
constexpr Status E_FAIL_STATUS = hresult(0x80004005);                // generic failure (a stall)
constexpr Status kStatusNotReady = hresult(0x80070015);              // HRESULT_FROM_WIN32(ERROR_NOT_READY)
constexpr Status kStatusDeviceNotFunctioning = hresult(0x8007001F);  // ERROR_GEN_FAILURE
constexpr Status kStatusMoreData = hresult(0x800700EA);              // ERROR_MORE_DATA: answer to a size query
constexpr Status kStatusSetNotFound = hresult(0x80070492);           // ERROR_SET_NOT_FOUND: wrong property set
constexpr Status kStatusInsufficientBuffer = hresult(0x8007007A);    // ERROR_INSUFFICIENT_BUFFER
constexpr Status kStatusNoMoreItems = hresult(0x80070103);           // ERROR_NO_MORE_ITEMS
constexpr Status kStatusAccessDenied = hresult(0x80070005);          // ERROR_ACCESS_DENIED
constexpr Status kStatusFileNotFound = hresult(0x80070002);          // ERROR_FILE_NOT_FOUND
constexpr Status kStatusInvalidArgument = hresult(0x80070057);       // E_INVALIDARG
constexpr Status kStatusNoPreviewPin = hresult(0x0004027E);          // VFW_S_NOPREVIEWPIN: counts as success

constexpr bool failed(Status s) { return s < 0; }

}  // namespace burnbox
