// Writes the demo movie: make_demo OUT.swf [FRAMES]. examples/demo.swf is
// its output with the default 24 frames.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "examples/demo_movie.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_demo OUT.swf [FRAMES]\n");
    return 2;
  }
  const int frames = argc == 3 ? std::atoi(argv[2]) : 24;
  if (frames < 0 || frames > 65535) {
    std::fprintf(stderr, "make_demo: the frame count must be 0..65535\n");
    return 2;
  }
  try {
    testsupport::WriteFile(argv[1], demo::DemoMovie(frames));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_demo: %s\n", error.what());
    return 1;
  }
  return 0;
}
