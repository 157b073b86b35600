# PDF objects: building and writing the per-page objects of a long document,
# releasing parts of it, parsing object text, and number formatting.
swf2pdf_bench(pdf_objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf_objects_bench.cpp
              DEPS swf2pdf_pdf_objects)
