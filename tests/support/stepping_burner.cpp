/*
 * Builds a step that damages one port's flash and leaves the other ports alone, failing the test
 * if the damage cannot be done.
 */
#include "support/stepping_burner.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "flash/flash_bytes.h"
#include "flash/flash_camera.h"
#include "flash/flash_protection.h"

namespace burnbox::testing {

std::function<void(multi::PortJob&)> spoil_flash_of_port(int port_index) {
  return [port_index](multi::PortJob& job) {
    if (job.port_index != port_index) return;
    flash::XuLink* link = job.fc->link();
    // A failed ASSERT returns from this step only; the burner that called it carries on.
    ASSERT_NE(link, nullptr);
    // Protection comes off first so that the write below can reach the flash.
    ASSERT_EQ(flash::unprotect_flash({*link, job.fc->state(), job.flash_type}), kOk);
    const uint8_t zeros[16] = {};
    ASSERT_EQ(flash::write_bytes(*link, 0x1000, sizeof zeros, zeros), kOk);
  };
}

}  // namespace burnbox::testing
