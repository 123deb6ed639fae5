#include <cstdio>
#include <cstring>

#include "encrypt_definition.h"

namespace {

const char* const kUsage =
    "Usage: burnbox-sim VERB DIR [options]\n"
    "Manages a virtual bench of simulated cameras.\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "encrypt-definition") == 0) return run_encrypt_definition(argc - 2, argv + 2);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kEncryptDefinitionUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("burnbox-sim %s\n", BURNBOX_VERSION);
      return 0;
    }
  }
  std::fputs(kUsage, stderr);
  return 2;
}
