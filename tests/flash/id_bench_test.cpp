#include <gtest/gtest.h>

#include <algorithm>

#include "cmd_bench_fixture.h"
#include "flash/flash_description.h"
#include "flash/flash_detection.h"
#include "flash/flash_id.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

using testing::FlashBench;

class IdentifyOnBench : public FlashBench {};

// Every type that an ID answer selects is detected as its row says, with its
// size and name, over each ID route: the register SPI master (family 'i'),
// the flash service's slot 13 (family 'k') and the auxiliary engine (family
// 'n'). The auxiliary engine sends 0x90 and 0xAB without their three address
// bytes, so a part answers it only to 0x9F: there the 0x9F rows count.
TEST_F(IdentifyOnBench, EveryDetectableTypeOnEveryRoute) {
  for (const char* family : {"i", "k", "n"}) {
    bool jedec_only = family[0] == 'n';
    std::vector<const FlashTypeRow*> rows;
    for (const FlashTypeRow& row : flash_type_rows()) {
      bool has_9f = std::any_of(row.answers.begin(), row.answers.end(),
                                [](const IdAnswer& a) { return a.opcode == kOpcodeJedecId; });
      if (jedec_only ? has_9f : !row.answers.empty()) rows.push_back(&row);
    }
    for (size_t first = 0; first < rows.size(); first += 8) {
      std::vector<std::vector<std::string>> cameras;
      size_t end = std::min(rows.size(), first + 8);
      for (size_t i = first; i < end; ++i) {
        cameras.push_back({"--family", family, "--flash-type", std::to_string(rows[i]->type)});
      }
      std::filesystem::remove_all(env.bench());
      plug_all(cameras);
      ASSERT_TRUE(open());
      for (size_t i = first; i < end; ++i) {
        const FlashTypeRow& row = *rows[i];
        uint32_t port = static_cast<uint32_t>(i - first + 1);
        DefinitionList none;
        EXPECT_EQ(detect_flash_type(link(port), state(port), &none), row.type) << family << " " << int(row.type);
        EXPECT_EQ(flash_size_for_type(link(port), state(port), row.type, &none), row.size) << int(row.type);
        state(port).own_definitions = DefinitionList{};
        std::string shown = describe_flash(link(port), state(port), {}).shown_name;
        EXPECT_EQ(shown, row.name != nullptr ? row.name : "*Unknown Flash !!!") << int(row.type);
      }
      close();
    }
  }
}

TEST_F(IdentifyOnBench, ForcedTypeAndRawIdText) {
  plug_all({{"--family", "i", "--flash-type", "122"}, {"--family", "k", "--flash", "C84014"}});
  ASSERT_TRUE(open());
  state(1).own_definitions = DefinitionList{};
  FlashDescription forced = describe_flash(link(1), state(1), {.sf_type = 0x16});
  EXPECT_EQ(forced.type, 177);
  EXPECT_EQ(forced.shown_name, "EN25F10A");
  EXPECT_EQ(state(1).cached_id, (FlashId{})) << "a forced type does not fill the cache";
  EXPECT_EQ(raw_flash_id_text(link(2)), "0x9F: 0xC8, 0x40, 0x14");
  state(2).own_definitions = DefinitionList{};
  EXPECT_EQ(describe_flash(link(2), state(2), {}).type, kFlashTypeUnknown);
}

}  // namespace
}  // namespace burnbox::flash
