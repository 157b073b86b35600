# Stream filters: throughput of the Flate encoders and decoders and of the
# PNG predictor over page-image sized data.
swf2pdf_bench(pdf_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf_filters_bench.cpp
              DEPS swf2pdf_pdf_base)
