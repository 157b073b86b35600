# The SWF header reader over arbitrary file bytes (plain, zlib and LZMA bodies).
swf2pdf_fuzz(swf_header SOURCES ${CMAKE_SOURCE_DIR}/fuzz/swf_header_fuzz.cpp DEPS swf2pdf_swf)
