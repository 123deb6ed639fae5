#pragma once

#include <string>

#include "history/burn_record.h"
#include "history/history_store.h"

// The burn history as a person reads it (burnbox --history).
namespace burnbox::history {

// The record's lines: a head line with the verdict, the camera, what it
// received and the image's hash; its timeline; its warning, if any.
std::string record_text(const BurnRecord& record);
// Which groups a summary shows.
struct SummaryParts {
  bool days = true;
  bool images = true;
  bool ports = false;
};

// Passes, failures and yield per day, per image and per port, as `parts`
// asks.
std::string summary_text(const HistorySummary& summary, SummaryParts parts = {});

}  // namespace burnbox::history
