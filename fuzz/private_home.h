#pragma once

namespace burnbox::fuzz {

// The targets that write files (rule files, settings, definitions) work in
// the program folder: $BURNBOX_HOME when set, else a new folder inside the
// user's private temporary folder, never beside the fuzzer's executable.
void use_private_home();

}  // namespace burnbox::fuzz
