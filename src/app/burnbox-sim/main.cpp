#include <iostream>
#include <string>
#include <vector>

#include "sim/sim_cli.h"

int main(int argc, char** argv) {
  return burnbox::sim::run_sim_cli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
