# Frame capture through the player component: engine drawing into the frame
# bitmap, and JPEG encoding of the captured picture, at 1100 × 800.
if(TARGET swf2pdf_flash)
  swf2pdf_bench(flash SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flash_bench.cpp
                DEPS swf2pdf_flash swf2pdf_test_support)
endif()
