// burnbox-emulated-bench.exe: registers the cameras of a bench served by
// burnbox-sim ks-serve in this wine prefix, so that the Windows programs find
// them as the system's own cameras.
//   register ADDRESS     the video input entries and device nodes of the
//                        bench's cameras now, and the emulated filter's DLL
//                        (beside this program)
//   watch ADDRESS STOP READY
//                        registers, makes the file READY, then follows plugs,
//                        unplugs and restarts (announcing each to the
//                        backend's device-change windows) until the file STOP
//                        exists
//   unregister           removes what register made
// The token is read from BURNBOX_KS_TOKEN.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "sim/filter_link.h"
#include "sim/windows/device_change_announcement.h"
#include "sim/windows/emulated_camera_registration.h"
#include "sim/windows/socket_filter_link.h"

namespace {

namespace emulation = burnbox::sim::windows_emulation;
using burnbox::kOk;

std::wstring dll_beside_this_program() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"burnbox-emulated-camera.dll";
}

std::set<std::string> input_paths(const burnbox::sim::BenchListing& listing) {
  std::set<std::string> paths;
  for (const auto& input : listing.inputs) paths.insert(input.device_path);
  return paths;
}

// Removals first: a restarted camera leaves as one instance and comes back
// as another.
void announce_changes(const std::set<std::string>& before, const std::set<std::string>& now) {
  for (const std::string& path : before) {
    if (!now.count(path)) emulation::announce_device_change(false, path);
  }
  for (const std::string& path : now) {
    if (!before.count(path)) emulation::announce_device_change(true, path);
  }
}

std::string listing_key(const burnbox::sim::BenchListing& listing) {
  std::string key;
  for (const auto& input : listing.inputs) key += input.device_path + "\n";
  for (const auto& [setup_class, record] : listing.records) key += record.instance_id + "\n";
  return key;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "burnbox-emulated-bench: %s\n", message.c_str());
  return 1;
}

bool register_listing(const burnbox::sim::BenchListing& listing, const std::string& address, const std::string& token,
                      std::string& error) {
  return emulation::register_bench_cameras(listing, {{L"BenchAddress", address}, {L"BenchToken", token}}, error) == kOk;
}

std::wstring wide_argument(const char* text) {
  std::string narrow = text;
  return std::wstring(narrow.begin(), narrow.end());
}

// The file that tells a waiting caller the watch has begun: a change from
// then on is announced. (A camera plugged before it is in the first
// registration and never announced, as a camera plugged before a program
// listens is not.)
bool make_ready_file(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

int run(const std::string& verb, const std::string& address, const std::wstring& stop_file,
        const std::wstring& ready_file) {
  const char* token = std::getenv("BURNBOX_KS_TOKEN");
  if (token == nullptr) return fail("BURNBOX_KS_TOKEN must hold the bench's token");
  std::string error;
  std::shared_ptr<emulation::SocketFilterLink> link = emulation::SocketFilterLink::connect(address, error);
  if (!link) return fail(error);
  if (burnbox::sim::greet(*link, token) != kOk) return fail("the bench at " + address + " refused the token");
  if (emulation::register_filter_server(dll_beside_this_program(), error) != kOk) return fail(error);
  burnbox::sim::BenchListing listing;
  if (burnbox::sim::list_bench(*link, listing) != kOk) return fail("cannot list the bench at " + address);
  if (!register_listing(listing, address, token, error)) return fail(error);
  if (verb == "register") return 0;

  std::string registered = listing_key(listing);
  std::set<std::string> announced = input_paths(listing);
  if (!make_ready_file(ready_file)) return fail("cannot make the file that tells the watch has begun");
  // The bench is looked at often: a program under a scaled clock looks for a
  // restarted camera only for a short real time, and a change must be
  // registered within it.
  while (::GetFileAttributesW(stop_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ::Sleep(50);
    if (burnbox::sim::list_bench(*link, listing) != kOk) break;
    std::string now = listing_key(listing);
    if (now == registered) continue;
    if (!register_listing(listing, address, token, error))
      std::fprintf(stderr, "burnbox-emulated-bench: %s\n", error.c_str());
    registered = now;
    std::set<std::string> paths = input_paths(listing);
    announce_changes(announced, paths);
    announced = paths;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "unregister" && argc == 2) {
    emulation::unregister_bench_cameras();
    emulation::unregister_filter_server();
    return 0;
  }
  if ((verb == "register" && argc == 3) || (verb == "watch" && argc == 5)) {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool watch = verb == "watch";
    return run(verb, argv[2], watch ? wide_argument(argv[3]) : L"", watch ? wide_argument(argv[4]) : L"");
  }
  std::fprintf(stderr, "usage: burnbox-emulated-bench register HOST:PORT | watch HOST:PORT STOP READY | unregister\n");
  return 2;
}
