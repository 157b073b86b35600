# The whole conversion of a generated movie (the demo's content over many
# frames) at the player's 1100 x 800: frames per second, and the time spent
# in each stage of the same run.
if(TARGET swf2pdf_demo_movie OR EXISTS ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt)
  get_property(SWF2PDF_HAVE_CONVERSION GLOBAL PROPERTY SWF2PDF_HAVE_CONVERSION)
  if(SWF2PDF_HAVE_CONVERSION)
    swf2pdf_bench(conversion SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/conversion_bench.cpp
                  DEPS swf2pdf_app swf2pdf_demo_movie swf2pdf_document_movie swf2pdf_test_support)
  endif()
endif()
