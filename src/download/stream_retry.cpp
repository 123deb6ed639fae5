#include "download/stream_retry.h"

#include "base/clock.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "flash/xu_link.h"

namespace burnbox::download {
namespace {

void trace_line(std::string_view text) {
  if (!text.empty()) trace_text(text);
}

}  // namespace

Status send_with_one_retry(int& errors, const StreamRetryTrace& texts, const std::function<Status()>& request,
                           uint32_t pause_ms) {
  if (request() == kOk) return kOk;
  ++errors;
  trace_line(texts.failed);
  trace_line(texts.resending);
  if (pause_ms != 0) clock::sleep_ms(pause_ms);
  const Status repeated = request();
  trace_line(repeated == kOk ? texts.recovered : texts.failed_again);
  return repeated;
}

Status query_stream_block(flash::XuLink& link, int& errors, const StreamRetryTrace& texts, uint32_t& block) {
  uint32_t first = 0;
  discard(link.get_property_size(protocol::XU_DFU_ACCESS_CONTROL, first),
          "the first answer is thrown away: the loader answers the second");
  return send_with_one_retry(errors, texts, [&] {
    block = 0;
    return link.get_property_size(protocol::XU_DFU_ACCESS_CONTROL, block);
  });
}

}  // namespace burnbox::download
