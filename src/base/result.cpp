#include "base/result.h"

#include "base/text.h"
#include "base/trace.h"

namespace burnbox {

std::string Result::cause() const {
  if (!cause_.empty()) return cause_;
  if (status_ == kOk) return "done";
  if (status_ == kFail) return "failed";
  if (status_ == kUnsupported) return "not supported for this family or flash type";
  return format("status 0x%08X", static_cast<unsigned>(status_));
}

Result Result::prefixed(std::string_view doing) const {
  if (ok()) return *this;
  return Result(status_, std::string(doing) + ": " + cause());
}

Status to_code(const Result& result) {
  if (!result.ok()) trace("%s\n", result.cause().c_str());
  return result.status();
}

}  // namespace burnbox
