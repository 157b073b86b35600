# Whole conversions with one and two threads, against encoding alone, with
# repeated frames, and their peak memory (see pipeline_bench.cpp).
get_property(SWF2PDF_HAVE_CONVERSION GLOBAL PROPERTY SWF2PDF_HAVE_CONVERSION)
if(SWF2PDF_HAVE_CONVERSION AND EXISTS ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt)
  swf2pdf_bench(pipeline SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipeline_bench.cpp
                DEPS swf2pdf_app swf2pdf_demo_movie swf2pdf_document_movie swf2pdf_test_support)
endif()
