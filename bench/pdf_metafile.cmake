# Metafile reading with a full object table: the cost per record stays flat.
swf2pdf_bench(pdf_metafile SOURCES ${CMAKE_SOURCE_DIR}/bench/pdf_metafile_bench.cpp
  DEPS swf2pdf_pdf_metafile swf2pdf_test_support)
