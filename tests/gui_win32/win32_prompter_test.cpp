/*
 * Checks, one parameterized case per filter, that file_dialog_filter turns a bar-separated filter
 * into the NUL-separated text the Windows file dialogs take.
 */
#include "gui/win32/win32_prompter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace burnbox::gui::win32 {
namespace {

struct FilterCase {
  const char* filter;
  std::wstring expected;
};

class FileDialogFilter : public ::testing::TestWithParam<FilterCase> {};

// The product's "name|patterns|...||" filters become the pairs of
// NUL-ended texts the common dialogs read, ended by one more NUL.
TEST_P(FileDialogFilter, BecomesTheCommonDialogsPairs) {
  EXPECT_EQ(file_dialog_filter(GetParam().filter), GetParam().expected);
}

// Names go by position, so they must stay in the order of the values below; at() throws if a case
// is added without a name.
std::string case_name(const ::testing::TestParamInfo<FilterCase>& info) {
  constexpr std::array<const char*, 5> kNames = {"TwoFilters", "OneWithoutItsEnd", "TwoPatterns", "Empty",
                                                 "OnlyTheEnd"};
  return kNames.at(info.index);
}

// The lengths are explicit because a plain literal would end at its first NUL. For the Ini case:
// 11 + 1 for the name, 5 + 1 for the pattern, and 1 final NUL make 19.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileDialogFilter,
    ::testing::Values(FilterCase{"Bin Files (*.bin)|*.bin|All Files (*.*)|*.*||",
                                 std::wstring(L"Bin Files (*.bin)\0*.bin\0All Files (*.*)\0*.*\0\0", 45)},
                      FilterCase{"Ini (*.ini)|*.ini", std::wstring(L"Ini (*.ini)\0*.ini\0\0", 19)},
                      FilterCase{"Images|*.bin;*.img||", std::wstring(L"Images\0*.bin;*.img\0\0", 20)},
                      FilterCase{"", std::wstring()}, FilterCase{"||", std::wstring()}),
    case_name);

}  // namespace
}  // namespace burnbox::gui::win32
