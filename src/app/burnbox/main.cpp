#include <cstdio>
#include <cstring>
#include <string>

#include "app/burnbox/inspect_command.h"

namespace {

const char* const kUsage =
    "Usage: burnbox [options] [switches]\n"
    "Programs the SPI flash of USB cameras.\n"
    "\n"
    "Options:\n"
    "  --home DIR     program folder (settings file, rule files, logs); also BURNBOX_HOME\n"
    "  --bench DIR    use the virtual bench in DIR instead of the machine's cameras; also BURNBOX_BENCH\n"
    "  --list         print the attached cameras, one line each\n"
    "  --inspect FILE show what an image file holds: code, ids, type number, strings, fitting cameras\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--inspect") == 0) {
      if (i + 1 >= argc) {
        std::fputs("burnbox: --inspect needs an image file\n", stderr);
        return 2;
      }
      return burnbox::app::inspect_image(argv[i + 1], stdout, stderr);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("burnbox %s\n", BURNBOX_VERSION);
      return 0;
    }
  }
  std::fputs(kUsage, stderr);
  return 2;
}
