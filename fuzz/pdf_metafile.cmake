# The metafile reader (placeable WMF and EMF), its PDF operator writer, its
# Cairo drawing and the metafile routes of image import, over hostile bytes.
swf2pdf_fuzz(pdf_metafile SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdf_metafile_fuzz.cpp DEPS swf2pdf_pdf_images)
