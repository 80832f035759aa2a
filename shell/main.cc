// Pelorin: a local web application whose windows are app windows of the
// browser. Reads no command line.
#include "shell/startup.h"

int main() {
  pelorin::run();
  return 0;
}
