// Writes the hostile movies (tests/support/hostile_movies.h) into a
// directory, one NAME.swf each: make_hostile DIR. They are what the fuzz
// seeds and hand checks of the drawing budget start from.
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/hostile_movies.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_hostile DIR\n");
    return 2;
  }
  try {
    for (const testsupport::HostileMovie& movie : testsupport::HostileMovies())
      testsupport::WriteFile(std::string(argv[1]) + "/" + movie.name + ".swf", movie.bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_hostile: %s\n", error.what());
    return 1;
  }
  return 0;
}
