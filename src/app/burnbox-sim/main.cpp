#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: burnbox-sim VERB DIR [options]\n"
    "Manages a virtual bench of simulated cameras.\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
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
