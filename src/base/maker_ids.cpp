/*
 * Keeps the process-wide ids in one function-local static, built with the default values on first
 * use.
 */
#include "base/maker_ids.h"

namespace burnbox {
namespace {

MakerIds& current() {
  static MakerIds ids;
  return ids;
}

}  // namespace

const MakerIds& maker_ids() { return current(); }

void set_maker_ids(const MakerIds& ids) { current() = ids; }

}  // namespace burnbox
