# The movie engine: parse arbitrary bytes as a movie and draw its first frames.
swf2pdf_fuzz(engine_movie SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_movie.cpp DEPS swf2pdf_engine)
