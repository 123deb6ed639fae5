#include "single/window_query_server.h"

#include "platform/folders.h"

// On Windows another program asks the window with the window messages
// themselves, which the native window answers; that window is not built yet,
// so this build has no query channel.
namespace burnbox::single {

std::filesystem::path window_socket_path() { return platform::runtime_folder() / "burnbox.sock"; }

std::unique_ptr<WindowQueryServer> WindowQueryServer::start(const std::filesystem::path& /*path*/,
                                                            Answerer /*answerer*/, std::string& error) {
  error = "this build answers no window queries";
  return nullptr;
}

WindowQueryServer::~WindowQueryServer() = default;

std::optional<int> ask_window(const std::filesystem::path& /*socket*/, int /*message*/, std::string& error) {
  error = "this build cannot ask a window";
  return std::nullopt;
}

}  // namespace burnbox::single
