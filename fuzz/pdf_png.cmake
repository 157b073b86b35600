# PNG reading and decoding, and the PNG route of image import, over hostile bytes.
swf2pdf_fuzz(pdf_png SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_png_fuzz.cpp DEPS swf2pdf_pdf_images)
