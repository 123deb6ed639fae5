#include "families/registry.h"

#include <gtest/gtest.h>

#include <set>

#include "families/facts_registry.h"
#include "families/image_rules.h"
#include "sim/chip_profile.h"

namespace burnbox::families {
namespace {

// Settings, bench descriptions and helper files store a family by its code:
// each decided code must reach exactly one family, and the codes that are
// only requests or outcomes none.
TEST(FamilyRegistry, EveryStoredCodeHasExactlyOneFamily) {
  std::set<camera::FamilyCode> seen;
  for (const FamilyHandler* handler : all_families()) {
    EXPECT_TRUE(seen.insert(handler->facts.family).second) << handler->facts.family << " registered twice";
    EXPECT_NE(handler->download_in_job, nullptr) << handler->facts.family;
  }
  for (char code = 'f'; code <= 'o'; ++code) {
    const std::optional<camera::FamilyCode> family = camera::family_from_letter(code);
    ASSERT_TRUE(family.has_value()) << code;
    const FamilyHandler* found = find_family(*family);
    ASSERT_NE(found, nullptr) << code;
    EXPECT_EQ(found->facts.family, *family);
  }
  EXPECT_EQ(find_family(camera::kFamilyUndecided), nullptr);
  EXPECT_EQ(find_family(camera::kFamilyAny), nullptr);
}

TEST(FamilyRegistry, ACodeWithoutAFamilyTakesThePlainDownloadAndTheDefaultFacts) {
  const FamilyHandler& fallback = handler_for(camera::kFamilyUndecided);
  EXPECT_EQ(fallback.facts.route, camera::DownloadRoute::kFlashService);
  EXPECT_TRUE(fallback.facts.carries_camera_areas);
  EXPECT_FALSE(fallback.facts.flash_code.has_value());
  EXPECT_EQ(&camera::facts_of(camera::kFamilyAny), &handler_for(camera::kFamilyAny).facts);
}

TEST(FamilyRegistry, TheParallelFlashBurnGoesToTheFamilyWhoseRouteIsTheParallelFlash) {
  EXPECT_EQ(parallel_flash_family(), camera::FamilyCode::kL);
  EXPECT_EQ(camera::route_of(parallel_flash_family()), camera::DownloadRoute::kParallelFlash);
}

// The mark register is read only for an identity that two families share;
// other chips are decided by their identity alone.
TEST(FamilyRegistry, AChipIsFoundByItsIdentityAndTheMarkOnlyWhereTwoFamiliesShareIt) {
  struct Case {
    uint8_t identity;
    bool marked;
    std::optional<camera::FamilyCode> family;  // nullopt: no family takes the chip
    bool mark_asked;
  } cases[] = {
      {0x62, true, camera::FamilyCode::kF, false}, {0xA8, false, camera::FamilyCode::kI, true},
      {0xA8, true, camera::FamilyCode::kL, true},  {0xE3, true, camera::FamilyCode::kK, false},
      {0x0E, true, camera::FamilyCode::kN, false}, {0x0F, true, camera::FamilyCode::kN, false},
      {0xF4, true, camera::FamilyCode::kN, false}, {0x1F, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    const camera::FamilyFacts* found = family_of_chip(c.identity, [&] {
      asked = true;
      return c.marked;
    });
    EXPECT_EQ(found != nullptr ? std::optional(found->family) : std::nullopt, c.family) << int(c.identity);
    EXPECT_EQ(asked, c.mark_asked) << int(c.identity);
  }
}

// The facts rows, the image rules and the job steps are registered apart
// (each at its layer): the three tables must name the same families, in one
// order.
TEST(FamilyRegistry, TheFactsImageRulesAndHandlersTablesNameTheSameFamilies) {
  const auto handlers = all_families();
  const auto facts = all_facts();
  ASSERT_EQ(handlers.size(), facts.size());
  for (size_t i = 0; i < facts.size(); ++i) EXPECT_EQ(&handlers[i]->facts, facts[i]) << facts[i]->family;
  size_t next = 0;
  for (const FamilyImageRules* rules : all_image_rules()) {
    while (next < facts.size() && facts[next]->family != rules->family) ++next;
    EXPECT_LT(next, facts.size()) << rules->family << " has image rules but no facts row, or is out of order";
  }
  EXPECT_EQ(image_rules_for(camera::kFamilyUndecided).carry_calibration, nullptr);
}

// The bench shares no code with the product, but its chip profiles are
// named after the same families, so that a bench camera is found by name.
TEST(FamilyRegistry, EachFamilysBenchChipProfileHasTheFamilysName) {
  for (const FamilyHandler* handler : all_families()) {
    EXPECT_EQ(sim::chip_profile(camera::letter(handler->facts.family)).name, handler->name) << handler->facts.family;
  }
}

}  // namespace
}  // namespace burnbox::families
