#include "families/dfu_stream/dfu_stream.h"
#include "families/dfu_stream/facts.h"
#include "families/dfu_stream/job_step.h"

namespace burnbox::families::dfu_stream {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{.name = "dfu_stream", .facts = facts(), .download_in_job = &download_in_job};
  return kHandler;
}

}  // namespace burnbox::families::dfu_stream
