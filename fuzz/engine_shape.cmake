# Shape records: parse arbitrary bytes as a shape, morph shape or glyph and
# draw the result.
swf2pdf_fuzz(engine_shape SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_shape_fuzz.cpp DEPS swf2pdf_engine)
