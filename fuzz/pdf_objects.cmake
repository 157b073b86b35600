# PDF object text parser and stream decoding over hostile bytes.
swf2pdf_fuzz(pdf_parse_object SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_parse_object_fuzz.cpp
  DEPS swf2pdf_pdf_objects)
swf2pdf_fuzz(pdf_stream_decode SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_stream_decode_fuzz.cpp
  DEPS swf2pdf_pdf_objects)
