/*
 * Keeps a per-thread chain of parsed settings files. Constructing a cache puts it at the head,
 * destroying it takes it off, and lookups walk from the innermost outwards.
 */
#include "config/settings_cache.h"

#include "platform/profile.h"

namespace burnbox::config {
namespace {

// The innermost cache of this thread; each links to the one it hides.
thread_local SettingsCache* current_cache = nullptr;

}  // namespace

SettingsCache::SettingsCache(const std::filesystem::path& file)
    : file_(file), document_(platform::read_profile(file)), outer_(current_cache) {
  current_cache = this;
}

// Correct only when the caches of a thread are destroyed in reverse order of construction, as
// local variables are.
SettingsCache::~SettingsCache() { current_cache = outer_; }

const platform::ProfileDocument* SettingsCache::document_for(const std::filesystem::path& file) {
  for (SettingsCache* cache = current_cache; cache != nullptr; cache = cache->outer_) {
    // Paths are compared as spelled: "setting.ini" and "./setting.ini" count as two files.
    if (cache->file_ == file) return &cache->document_;
  }
  return nullptr;
}

void SettingsCache::refresh(const std::filesystem::path& file) {
  for (SettingsCache* cache = current_cache; cache != nullptr; cache = cache->outer_) {
    // The walk goes on after a hit, because nested caches may hold the same file.
    if (cache->file_ == file) cache->document_ = platform::read_profile(file);
  }
}

}  // namespace burnbox::config
