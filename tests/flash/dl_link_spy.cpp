/*
 * Records the transfers of a flash camera in one shared log and lets a test answer them in the
 * camera's place. spy_on wraps each link that passes the filter in its own LinkSpy, and all of
 * these append to the same log, so it shows the order across links. Reads are logged once
 * answered, puts, writes and size queries beforehand.
 */
#include "dl_link_spy.h"

#include "flash/flash_camera.h"

namespace burnbox::flash::testing {

Status LinkSpy::get_property(uint8_t selector, uint32_t count, uint8_t* buffer) {
  SpiedTransfer t{'g', selector, {}};
  if (intercept) {
    // An intercepted get is logged without bytes, even if the intercept filled the buffer.
    if (auto answer = intercept(t, buffer, nullptr)) {
      log_->push_back(t);
      return *answer;
    }
  }
  Status s = inner_.get_property(selector, count, buffer);
  // Copied whatever the status, so after a failed get these are just the bytes the buffer held.
  t.bytes.assign(buffer, buffer + count);
  log_->push_back(t);
  return s;
}

Status LinkSpy::get_property_size(uint8_t selector, uint32_t& size) {
  SpiedTransfer t{'s', selector, {}};
  log_->push_back(t);
  if (intercept) {
    if (auto answer = intercept(t, nullptr, &size)) return *answer;
  }
  return inner_.get_property_size(selector, size);
}

Status LinkSpy::put_property(uint8_t selector, uint32_t count, const uint8_t* buffer) {
  SpiedTransfer t{'p', selector, std::vector<uint8_t>(buffer, buffer + count)};
  // Logged before the intercept, so a put that a test fails still counts in puts_on.
  log_->push_back(t);
  if (intercept) {
    if (auto answer = intercept(t, nullptr, nullptr)) return *answer;
  }
  return inner_.put_property(selector, count, buffer);
}

Status LinkSpy::read_register(uint16_t address, uint8_t& value) {
  SpiedTransfer t{'r', address, {}};
  if (intercept) {
    if (auto answer = intercept(t, &value, nullptr)) {
      log_->push_back(t);
      return *answer;
    }
  }
  Status s = inner_.read_register(address, value);
  t.bytes = {value};
  log_->push_back(t);
  return s;
}

Status LinkSpy::write_register(uint16_t address, uint8_t value) {
  SpiedTransfer t{'w', address, {value}};
  log_->push_back(t);
  if (intercept) {
    if (auto answer = intercept(t, nullptr, nullptr)) return *answer;
  }
  return inner_.write_register(address, value);
}

std::shared_ptr<std::vector<SpiedTransfer>> spy_on(
    FlashCamera& fc, std::function<std::optional<Status>(const SpiedTransfer&, uint8_t*, uint32_t*)> intercept) {
  auto log = std::make_shared<std::vector<SpiedTransfer>>();
  // The filter shares ownership of the log and holds its own copy of the intercept, so both
  // outlast this call.
  fc.set_link_filter([log, intercept](XuLink& inner) {
    auto spy = std::make_unique<LinkSpy>(inner, log);
    spy->intercept = intercept;
    return spy;
  });
  return log;
}

std::vector<SpiedTransfer> puts_on(const std::vector<SpiedTransfer>& log, uint8_t selector) {
  std::vector<SpiedTransfer> found;
  for (const SpiedTransfer& t : log) {
    // The kind is checked too, because the same field holds register addresses, which can equal a
    // selector.
    if (t.kind == 'p' && t.selector_or_register == selector) found.push_back(t);
  }
  return found;
}

}  // namespace burnbox::flash::testing
