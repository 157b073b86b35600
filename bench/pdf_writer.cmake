# PDF document: building a document of N picture pages through the page
# tree and painter, writing it, and a plain write of the same bytes for
# comparison.
swf2pdf_bench(pdf_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf_writer_bench.cpp
              DEPS swf2pdf_pdf_pages)
