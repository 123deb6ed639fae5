#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/burnbox/inspect_command.h"
#include "device_port_choice.h"
#include "list_command.h"
#include "platform/folders.h"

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

struct Options {
  bool list = false;
  std::optional<std::filesystem::path> bench;
};

// Reads the options of the tool itself; false on an option it does not know
// or one without its value.
bool parse_options(int argc, char** argv, Options& options) {
  if (const char* bench = std::getenv("BURNBOX_BENCH"); bench != nullptr && *bench != '\0') options.bench = bench;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--list") == 0) {
      options.list = true;
    } else if (std::strcmp(argv[i], "--bench") == 0 && has_value) {
      options.bench = argv[++i];
    } else if (std::strcmp(argv[i], "--home") == 0 && has_value) {
      burnbox::platform::set_program_folder(argv[++i]);
    } else {
      std::fprintf(stderr, "burnbox: unknown option %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

int list_cameras(const Options& options) {
  std::string error;
  auto port = burnbox::app::choose_device_port(options.bench, error);
  if (!port) {
    if (!error.empty()) {
      std::fprintf(stderr, "burnbox: %s\n", error.c_str());
      return 1;
    }
    std::puts("No camera backend is available on this system.");
    return 0;
  }
  return burnbox::app::run_list_command(*port, stdout);
}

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
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.list) return list_cameras(options);
  std::fputs(kUsage, stderr);
  return 2;
}
