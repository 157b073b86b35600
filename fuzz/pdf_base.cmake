# Stream filter decoders over hostile bytes.
swf2pdf_fuzz(pdf_filters SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_filters_fuzz.cpp DEPS swf2pdf_pdf_base)
