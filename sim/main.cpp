// vorn7q-sim: the simulated VORN-7Q test set on a pseudo-terminal.
#include <cstdio>

#include "sim/simulator.h"

int main() {
  std::puts("vorn7q-sim: not built yet");
  return 1;
}
