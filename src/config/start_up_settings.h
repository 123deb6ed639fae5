#pragma once

#include <filesystem>

#include "base/maker_ids.h"
#include "config/settings_file.h"

// What start-up takes from the settings file before any window opens.
namespace burnbox::config {

// [SETTING] "MultipleMode": 1 opens the multi-camera window. Without a
// settings file the default (0) applies.
int read_multiple_mode(const SettingsFile& file);

// The maker's ids named in [SETTING] "MakerVid", "ReferencePid" and
// "CustomerVid"; a missing, empty or zero value keeps the built-in id.
MakerIds load_maker_ids(const SettingsFile& file);

// Reads the maker's ids and puts them in force for the process. Called once
// at start-up, before any worker thread runs.
void apply_maker_ids(const SettingsFile& file);

}  // namespace burnbox::config
