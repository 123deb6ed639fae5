/*
 * Checks that resident memory is the second statm field times the page size, here 25 * 4096 =
 * 102400 bytes, and that a missing or non-numeric field gives no value.
 */
#include "platform/process_memory.h"

#include <gtest/gtest.h>

namespace burnbox::platform {
namespace {

TEST(ProcessMemory, ResidentSetIsTheSecondStatmFieldInPages) {
  EXPECT_EQ(resident_bytes_from_statm("2048 25 3 10 0 100 0\n", 4096), 25u * 4096);
  EXPECT_EQ(resident_bytes_from_statm("2048", 4096), std::nullopt);
  EXPECT_EQ(resident_bytes_from_statm("2048 x", 4096), std::nullopt);
  EXPECT_GT(process_working_set_bytes(), 0u);
}

}  // namespace
}  // namespace burnbox::platform
