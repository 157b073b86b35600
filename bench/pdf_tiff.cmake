# TIFF import of pages cut into many strips: the cost per strip stays flat.
swf2pdf_bench(pdf_tiff SOURCES ${CMAKE_SOURCE_DIR}/bench/pdf_tiff_bench.cpp DEPS swf2pdf_pdf_images)
