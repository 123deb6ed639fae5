/*
 * Checks the parsers of USB descriptor bytes and of kernel device names, with no file tree
 * involved. DescriptorBuilder makes a descriptor blob in memory, configuration_with_value or
 * configuration_at picks one configuration out of it, and extension_units searches that
 * configuration for the units of one interface. Broken input is expected to give an empty or false
 * result. The name tests work on plain strings and follow parent() up to the root hub, which has
 * no parent.
 */
#include <gtest/gtest.h>

#include "base/protocol.h"
#include "device/linux/usb_descriptors.h"
#include "device/linux/usb_names.h"
#include "device_linux/sysfs_fixture.h"

namespace burnbox::device::linux_backend {
namespace {

using testing::DescriptorBuilder;

const Guid kOther = Guid::from_string("{0F3F95DC-2632-4C4E-92C9-A04782F43BC8}");

TEST(UsbDescriptors, ExtensionUnitsOfTheVideoControlInterfaceWithTheirGuids) {
  // Interfaces 0 and 2 both carry units, with interface 1 between them, so the test fails if units
  // are credited to the wrong interface or if the walk stops at the first control interface.
  auto descriptors = DescriptorBuilder()
                         .device(0x1B3F, 0x2E02, 0x0100, 0xEF)
                         .configuration(1)
                         .interface(0, 0x0E, 0x01)
                         .video_control_basics()
                         .extension_unit(3, kOther)
                         .extension_unit(4, protocol::kXuPrimaryGuid)
                         .interface(1, 0x0E, 0x02)
                         .raw({7, 5, 0x81, 2, 0, 2, 1})
                         .interface(2, 0x0E, 0x01)
                         .video_control_basics()
                         .extension_unit(9, protocol::kXuAlternateGuid)
                         .build();
  auto configuration = configuration_with_value(descriptors, 1);
  ASSERT_FALSE(configuration.empty());
  EXPECT_EQ(extension_units(configuration, 0),
            (std::vector<ExtensionUnit>{{3, kOther}, {4, protocol::kXuPrimaryGuid}}));
  EXPECT_EQ(extension_units(configuration, 2), (std::vector<ExtensionUnit>{{9, protocol::kXuAlternateGuid}}));
  EXPECT_TRUE(extension_units(configuration, 1).empty());

  auto device = DeviceDescriptor::parse(descriptors);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->vendor_id, 0x1B3F);
  EXPECT_EQ(device->product_id, 0x2E02);
  EXPECT_EQ(device->bcd_device, 0x0100);
  // The builder numbers the strings 1 for manufacturer, 2 for product and 3 for serial, so 2 shows
  // that the product field was read and not a neighbour.
  EXPECT_EQ(device->product_index, 2);
}

TEST(UsbDescriptors, MalformedDescriptorsEndTheWalkWithoutReadingPastTheEnd) {
  auto good = DescriptorBuilder()
                  .device(0x1B3F, 0x2E02, 0x0100, 0xEF)
                  .configuration(1)
                  .interface(0, 0x0E, 0x01)
                  .extension_unit(4, protocol::kXuPrimaryGuid)
                  .build();
  // A zero-length descriptor stops the walk before the unit.
  auto zero = DescriptorBuilder()
                  .device(0x1B3F, 0x2E02, 0x0100, 0xEF)
                  .configuration(1)
                  .interface(0, 0x0E, 0x01)
                  .raw({0, 0x24})
                  .extension_unit(4, protocol::kXuPrimaryGuid)
                  .build();
  EXPECT_EQ(extension_units(configuration_at(good, 0), 0).size(), 1u);
  // The builder counts the two bad bytes in the total length, so the configuration is not cut
  // short: only the zero length can end the walk.
  EXPECT_TRUE(extension_units(configuration_at(zero, 0), 0).empty());
  // A configuration whose total length runs past the file is not used.
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  // The configuration states 9 + 9 + 27 = 45 bytes, but the cut leaves only 40 of them after the
  // 18-byte device descriptor.
  EXPECT_TRUE(configuration_at(cut, 0).empty());
  EXPECT_TRUE(configuration_at(good, 1).empty());
  // One byte less than the 18 a device descriptor takes.
  EXPECT_FALSE(DeviceDescriptor::parse(std::span<const uint8_t>(good.data(), 17)));
}

TEST(UsbNames, KernelNamesParseOnlyInTheirOwnForms) {
  auto name = UsbDeviceName::parse("1-4.2.3");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->bus, 1);
  EXPECT_EQ(name->ports, (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(name->port(), 3);
  EXPECT_EQ(name->parent()->text(), "1-4.2");
  // Dropping the only port leaves just the bus, so the parent is the root hub.
  EXPECT_EQ(UsbDeviceName::parse("1-4")->parent()->text(), "usb1");
  EXPECT_EQ(UsbDeviceName::parse("usb3")->parent(), std::nullopt);
  auto interface_name = UsbInterfaceName::parse("3-1.2:1.2");
  ASSERT_TRUE(interface_name);
  EXPECT_EQ(interface_name->device.text(), "3-1.2");
  EXPECT_EQ(interface_name->interface_number, 2);
  for (const char* bad : {"", "1-2", "1-2:1", "usb1:1.0", "1-2:1.x", "../1-2:1.0"}) {
    EXPECT_FALSE(UsbInterfaceName::parse(bad)) << bad;
  }
  // Bus and port numbers start at 1, hence "usb0" and "1-0" fail. Names with path parts must fail
  // as well.
  for (const char* bad : {"", "usb", "usb0", "1-", "1-0", "1-2..3", "../1-2", "1-2/..", "x-1"}) {
    EXPECT_FALSE(UsbDeviceName::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace burnbox::device::linux_backend
