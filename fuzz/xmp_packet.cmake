# The metadata packet's loader over arbitrary text.
swf2pdf_fuzz(xmp_packet SOURCES ${CMAKE_SOURCE_DIR}/fuzz/xmp_packet_fuzz.cpp DEPS swf2pdf_pdf_document)
