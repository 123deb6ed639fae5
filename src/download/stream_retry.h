#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/status.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// What a stream download writes to the trace around a repeated request;
// an empty text writes nothing.
struct StreamRetryTrace {
  std::string_view failed = {};        // the first attempt failed
  std::string_view resending = {};     // the request goes out again
  std::string_view failed_again = {};  // the repeat failed too
  std::string_view recovered = {};     // the repeat succeeded
};

// The loader's stream requests (opening the session, asking the block
// length, each block) are sent once more when they fail, after `pause_ms`.
// The failure counts in `errors` even when the repeat succeeds: the download
// then ends as failed, since the loader may have lost or doubled a block.
// Returns the last attempt's status.
[[nodiscard]] Status send_with_one_retry(int& errors, const StreamRetryTrace& texts,
                                         const std::function<Status()>& request, uint32_t pause_ms = 0);

// The loader's block length on selector XU_DFU_ACCESS_CONTROL: asked twice
// (the loader settles on the second answer), the second query repeated once
// under send_with_one_retry. Returns the last query's status; `block` is 0
// unless it was answered (a loader that answers 0 cannot take a stream).
[[nodiscard]] Status query_stream_block(flash::XuLink& link, int& errors, const StreamRetryTrace& texts,
                                        uint32_t& block);

}  // namespace burnbox::download
