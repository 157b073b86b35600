# PNG import: pass-through against full decoding of the rows.
swf2pdf_bench(pdf_png SOURCES ${CMAKE_SOURCE_DIR}/bench/pdf_png_bench.cpp DEPS swf2pdf_pdf_images)
