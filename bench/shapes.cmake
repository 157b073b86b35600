# Shape drawing: path preparation (edge chaining) against replaying the
# prepared paths, for fills, gradients, bitmaps, lines and morphs.
swf2pdf_bench(shapes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shapes_bench.cpp
              DEPS swf2pdf_engine swf2pdf_test_support)
