#pragma once

#include <nlohmann/json.hpp>

#include "history/burn_record.h"
#include "history/history_store.h"

// The JSON objects of the burn history, one per line on standard output
// (schema in the README, "JSON output").
namespace burnbox::history {

// {"type": "burn", ...}
nlohmann::ordered_json record_json(const BurnRecord& record);
// {"type": "yield_day", ...}, {"type": "yield_image", ...} and
// {"type": "yield_port", ...}
nlohmann::ordered_json yield_day_json(const YieldRow& row);
nlohmann::ordered_json yield_image_json(const YieldRow& row);
nlohmann::ordered_json yield_port_json(const YieldRow& row);

// One line of output: the object's compact text and a newline. Bytes that
// are not UTF-8 (a camera's own strings) are replaced, never fatal.
std::string json_line(const nlohmann::ordered_json& object);

// A USB id as the JSON objects write it: four lower-case hex digits.
std::string id_text(uint16_t id);

}  // namespace burnbox::history
