/*
 * Checks that a camera's USB identity is read correctly from the text of its Windows ids. A table
 * takes function_of_ids through nodes on USB, a node off USB and ids that must be refused; the
 * instance id alone is enough to parse, but the revision needs a hardware id. A second test turns
 * a hub driver's name back into an instance id.
 */
#include "device/windows/usb_instance_id.h"

#include <gtest/gtest.h>

namespace burnbox::device::windows_backend {
namespace {

// The fields after `parsed` are compared only in rows where it is true.
struct IdCase {
  const char* instance_id;
  const char* hardware_id;
  bool parsed;
  bool on_usb;
  bool composite;
  uint16_t vendor, product, revision;
  uint8_t interface_number;
  const char* instance;
};

TEST(UsbInstanceIdTest, FunctionsComeFromTheirNodesIds) {
  // Letter case does not matter, and the number bases differ: mi_12 is interface 12 in decimal,
  // while rev_0a1f is 0x0A1F. A ROOT node parses as not on USB. A missing product, a vendor that
  // is not hexadecimal, a PCI node and a missing instance part are each refused.
  const IdCase cases[] = {
      {"USB\\VID_1B3F&PID_2E02&MI_00\\7&1A2B&0&0000", "USB\\VID_1B3F&PID_2E02&REV_0100&MI_00", true, true, true, 0x1B3F,
       0x2E02, 0x0100, 0, "7&1A2B&0&0000"},
      {"usb\\vid_1b3f&pid_2e02&mi_12\\7&1a2b&0&0012", "usb\\vid_1b3f&pid_2e02&rev_0a1f&mi_12", true, true, true, 0x1B3F,
       0x2E02, 0x0A1F, 12, "7&1a2b&0&0012"},
      {"USB\\VID_046D&PID_0825\\1234ABCD", "USB\\VID_046D&PID_0825&REV_0010", true, true, false, 0x046D, 0x0825, 0x0010,
       0, "1234ABCD"},
      {"USB\\VID_046D&PID_0825\\1234ABCD", "", true, true, false, 0x046D, 0x0825, 0, 0, "1234ABCD"},
      {"ROOT\\IMAGE\\0000", "ROOT\\IMAGE", true, false, false, 0, 0, 0, 0, "0000"},
      {"USB\\VID_1B3F\\7&1A2B", "", false, false, false, 0, 0, 0, 0, ""},
      {"USB\\VID_XYZW&PID_2E02\\7&1A2B", "", false, false, false, 0, 0, 0, 0, ""},
      {"PCI\\VEN_8086&DEV_1E31\\3&11583659&0&A0", "", false, false, false, 0, 0, 0, 0, ""},
      {"USB\\VID_1B3F&PID_2E02", "", false, false, false, 0, 0, 0, 0, ""},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.instance_id);
    std::vector<std::string> hardware_ids;
    // A row without a hardware id gives an empty list, not a list with an empty string in it.
    if (*c.hardware_id != '\0') hardware_ids.push_back(c.hardware_id);
    std::optional<UsbVideoFunction> f = function_of_ids(c.instance_id, hardware_ids);
    ASSERT_EQ(f.has_value(), c.parsed);
    if (!f) continue;
    EXPECT_EQ(f->on_usb, c.on_usb);
    EXPECT_EQ(f->composite, c.composite);
    EXPECT_EQ(f->vendor_id, c.vendor);
    EXPECT_EQ(f->product_id, c.product);
    EXPECT_EQ(f->bcd_device, c.revision);
    EXPECT_EQ(f->interface_number, c.interface_number);
    EXPECT_EQ(f->function_instance, c.instance);
  }
}

TEST(UsbInstanceIdTest, AHubDriversNameIsItsNodesInstanceId) {
  // Each # becomes a backslash, and the interface class in braces at the end is dropped. The
  // instance part is what follows the last backslash.
  EXPECT_EQ(hub_instance_id_of_name("USB#VID_05E3&PID_0608#5&1A2B&0&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"),
            "USB\\VID_05E3&PID_0608\\5&1A2B&0&1");
  EXPECT_EQ(instance_part("USB\\VID_05E3&PID_0608\\5&1A2B&0&1"), "5&1A2B&0&1");
}

}  // namespace
}  // namespace burnbox::device::windows_backend
