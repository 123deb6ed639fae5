#pragma once

#include <array>
#include <atomic>

// The keys whose state the product asks for: Shift at start-up (a second
// instance may run while it is held), Control, and 'G' (held while '8' opens
// the custom flash dialog). The front end that owns the keyboard installs a
// port; without one (headless) no key is held.
namespace burnbox::platform {

enum class Key { kShift, kControl, kG };
inline constexpr size_t kKeyCount = 3;

class KeyStatePort {
 public:
  virtual ~KeyStatePort() = default;
  virtual bool is_held(Key key) const = 0;
};

// Installs the port asked by key_held(); nullptr goes back to headless. The
// port must outlive its installation.
void set_key_state_port(const KeyStatePort* port);

// Whether the key is held down now (GetKeyState's high bit).
bool key_held(Key key);

#ifdef _WIN32
// The system's own key state, asked when no port is installed.
bool system_key_held(Key key);
#endif

// Shift and Control both held down: the operator's override of the family
// 'n' loader checks, which a window samples as it starts a download or a dump.
bool shift_and_control_held();

// A port that holds what it is told: a front end updates it from its key
// events, tests press keys with it. Safe to update from any thread.
class KeyboardState : public KeyStatePort {
 public:
  bool is_held(Key key) const override { return held_[static_cast<size_t>(key)].load(); }
  void set_held(Key key, bool held) { held_[static_cast<size_t>(key)].store(held); }

 private:
  std::array<std::atomic<bool>, kKeyCount> held_{};
};

}  // namespace burnbox::platform
