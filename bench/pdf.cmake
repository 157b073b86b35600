# PDF library: documents of many pages, each with one imported JPEG placed
# over the page, built and written through the facade; writing compared
# with a plain write of as many bytes.
swf2pdf_bench(pdf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf_bench.cpp
              DEPS swf2pdf_pdf_facade JPEG::JPEG)
