# Display effects: box blur, shadow and bevel filters, blend-mode
# compositing, and static text drawing.
swf2pdf_bench(effects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/effects_bench.cpp
              DEPS swf2pdf_engine swf2pdf_test_support)
