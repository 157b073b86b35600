# The ActionScript interpreter: actions per second of frame scripts.
swf2pdf_bench(avm1 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/avm1_bench.cpp DEPS swf2pdf_engine_avm1 swf2pdf_test_support)
