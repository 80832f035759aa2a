// Pelorin: a local web application whose windows are app windows of the
// browser. Its command line may name one game file to open.
#include "platform/command_line.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  pelorin::run(pelorin::platform::fileArgument(argc, argv));
  return 0;
}
