# Text on every frame: pages of embedded-font text and a device-font field,
# stepped and drawn at several points of a long movie.
if(EXISTS ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt AND TARGET swf2pdf_test_support)
  swf2pdf_bench(text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cpp
                DEPS swf2pdf_engine swf2pdf_pdf_pages swf2pdf_document_movie swf2pdf_test_support)
endif()
