# Embedded video: stepping and drawing a 640 × 480 Sorenson H.263 stream,
# against the same movie without the video object.
if(TARGET swf2pdf_test_support)
  swf2pdf_bench(video SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/video_bench.cpp
                DEPS swf2pdf_engine swf2pdf_test_support)
endif()
