/*
 * Lets the fuzzer go on when nothing broke, and aborts with a message otherwise.
 */
#include "finding.h"

#include <cstdio>
#include <cstdlib>

namespace burnbox::fuzz {

int report(const Finding& finding) {
  if (!finding) return 0;
  std::fprintf(stderr, "property broken: %s\n", finding->c_str());
  std::abort();
}

}  // namespace burnbox::fuzz
