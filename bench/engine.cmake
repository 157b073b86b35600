# The movie engine: parse time and frames drawn per second.
swf2pdf_bench(engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_bench.cpp
              DEPS swf2pdf_engine swf2pdf_test_support swf2pdf_document_movie)
