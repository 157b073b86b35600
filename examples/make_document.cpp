// Writes the text document movie: make_document OUT.swf [PAGES [FONT_FILE]].
// Each page is a frame of embedded-font text taken from FONT_FILE (an
// installed serif face by default).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "examples/document_movie.h"

int main(int argc, char** argv) {
  // An option in place of the file name (--help) gets the usage instead of
  // becoming the name of the file written.
  if (argc < 2 || argc > 4 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_document OUT.swf [PAGES [FONT_FILE]]\n");
    return 2;
  }
  document::DocumentOptions options;
  options.pages = argc >= 3 ? std::atoi(argv[2]) : 4;
  if (options.pages < 1 || options.pages > 10000) {
    std::fprintf(stderr, "make_document: the page count must be 1..10000\n");
    return 2;
  }
  if (argc == 4) options.fontFile = argv[3];
  try {
    testsupport::WriteFile(argv[1], document::DocumentMovie(options));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_document: %s\n", error.what());
    return 1;
  }
  return 0;
}
