#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// The words a bench description and burnbox-sim's command line use for the
// values of an enum: one table per enum, read both ways.
namespace burnbox::sim {

template <typename Enum>
struct EnumName {
  Enum value;
  std::string_view name;
};

template <typename Table>
auto enum_from_name(const Table& table, std::string_view name) -> std::optional<decltype(table[0].value)> {
  for (const auto& row : table) {
    if (row.name == name) return row.value;
  }
  return std::nullopt;
}

// Every value of a table has its row, so a value always has a name.
template <typename Table, typename Enum>
std::string_view enum_name(const Table& table, Enum value) {
  for (const auto& row : table) {
    if (row.value == value) return row.name;
  }
  return table[0].name;
}

// "ks, tunnel or both", for a message that lists what is accepted.
template <typename Table>
std::string enum_choices(const Table& table) {
  std::string text;
  for (size_t i = 0; i < std::size(table); ++i) {
    if (i > 0) text += i + 1 == std::size(table) ? " or " : ", ";
    text += table[i].name;
  }
  return text;
}

}  // namespace burnbox::sim
