/*
 * Checks that no tried key counts as held without a keyboard port, and that an installed one is
 * asked instead.
 */
#include "platform/key_state.h"

#include <gtest/gtest.h>

namespace burnbox::platform {
namespace {

TEST(KeyState, HeadlessHoldsNoKeyAndAnInstalledPortAnswers) {
  for (Key key : {Key::kShift, Key::kControl, Key::kG}) EXPECT_FALSE(key_held(key));
  KeyboardState keyboard;
  set_key_state_port(&keyboard);
  keyboard.set_held(Key::kShift, true);
  EXPECT_TRUE(key_held(Key::kShift));
  EXPECT_FALSE(key_held(Key::kG));
  // The keyboard is a local, so its pointer must be withdrawn before it goes.
  set_key_state_port(nullptr);
  EXPECT_FALSE(key_held(Key::kShift));
}

}  // namespace
}  // namespace burnbox::platform
