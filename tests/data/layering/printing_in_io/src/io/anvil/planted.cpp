// An io writer that reports on the terminal instead of through its result.
#include <iostream>

void write_region() {
  // std::cerr in a comment is no print.
  std::cout << "region written\n";
}
