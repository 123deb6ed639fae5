/*
 * Settles the program folder once, before the first input; an empty BURNBOX_HOME counts as unset.
 */
#include "private_home.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders.h"

namespace burnbox::fuzz {

void use_private_home() {
  const char* home = std::getenv("BURNBOX_HOME");
  if (home != nullptr && *home != '\0') {
    platform::set_program_folder(home);
    return;
  }
  std::string folder = (platform::temp_folder() / "fuzz-home.XXXXXX").string();
  // mkdtemp replaces the X's inside folder itself, so afterwards it names the new directory.
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("fuzz: cannot make a program folder");
    std::exit(1);
  }
  platform::set_program_folder(folder);
}

}  // namespace burnbox::fuzz
