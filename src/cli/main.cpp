// The swf2pdf command line: one program, one subcommand per source file.
#include <string>
#include <vector>

#include "cli/program.h"

#ifndef SWF2PDF_VERSION
#define SWF2PDF_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  return cli::RunProgram(std::vector<std::string>(argv + 1, argv + argc), SWF2PDF_VERSION);
}
