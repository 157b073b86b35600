# BMP, GIF (and its LZW) and TIFF reading, and image loading of those pictures, over hostile bytes.
swf2pdf_fuzz(pdf_rasters SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_rasters_fuzz.cpp DEPS swf2pdf_pdf_images)
