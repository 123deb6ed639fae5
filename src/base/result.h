#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/status.h"

namespace burnbox {

// What a step of the flash or download layers ended with: its status (the
// numbers of status.h, which files, peers, logs and exit codes see) and, for
// a failure, the story of how it came about, each caller on the way up
// putting what it was doing in front ("erasing: " + cause). The story is for
// the trace; at the edges the result becomes its status again (to_code).
class [[nodiscard]] Result {
 public:
  Result() = default;
  // A bare status: success, or a failure whose story starts with its caller.
  Result(Status status) : status_(status) {}  // NOLINT(google-explicit-constructor)
  Result(Status status, std::string cause) : status_(status), cause_(std::move(cause)) {}

  bool ok() const { return status_ == kOk; }
  Status status() const { return status_; }
  // Why it failed; for a bare failing status, what the status says.
  std::string cause() const;
  // The same status with "doing: cause" as its story; a success stays as it is.
  Result prefixed(std::string_view doing) const;
  // The same story under the status the caller answers with.
  Result with_status(Status status) const { return Result(status, cause()); }

  friend bool operator==(const Result& result, Status status) { return result.status_ == status; }

 private:
  Status status_ = kOk;
  std::string cause_;
};

// The result's status where a file, peer, log line or exit code takes the
// number; the story of a failure goes to the trace.
Status to_code(const Result& result);

}  // namespace burnbox
