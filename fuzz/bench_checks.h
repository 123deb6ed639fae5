#pragma once

#include "finding.h"

namespace burnbox::fuzz {

// The bench description: a description that parses formats into text that
// parses back to the same bench and formats to the same text again; every
// number and size in it is read as its value, or refused, never wrapped. The
// input is the description's text.
Finding check_bench(Input input);

}  // namespace burnbox::fuzz
