#pragma once

#include <string>

namespace burnbox::line {

// A job's id on the line, made by the station before it takes a value: a
// random UUID ("0f8c...-4...-..."), so that a retry after a lost answer
// names the same job and finds what it took.
std::string make_job_id();

}  // namespace burnbox::line
