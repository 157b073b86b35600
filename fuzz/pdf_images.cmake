# Image import over hostile bytes: format detection, the JPEG header walk
# and the whole import into a document.
swf2pdf_fuzz(pdf_images SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_images_fuzz.cpp
  DEPS swf2pdf_pdf_images swf2pdf_pdf_pages)
