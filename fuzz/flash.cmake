# The stored form of embedded movie lists and the bind host's name rules,
# over arbitrary bytes.
swf2pdf_fuzz(flash_list SOURCES ${CMAKE_SOURCE_DIR}/fuzz/flash_list_fuzz.cpp DEPS swf2pdf_flash)
