# Project-wide build helpers.

set(SWF2PDF_WARNINGS -Wall -Wextra)

if(SWF2PDF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SWF2PDF_FUZZ)
  # Everything is instrumented for coverage; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# swf2pdf_library(NAME SOURCES... [DEPS targets...])
# A static library for one subsystem folder. Headers are included by their
# path below src/, e.g. #include "pdf/objects/pdf_object.h".
function(swf2pdf_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${SWF2PDF_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# swf2pdf_test(NAME SOURCES... DEPS targets... [LABELS labels...])
# One GoogleTest executable; every test in it is registered with CTest.
# Label "unit" runs in both builds; "slow" (corpus, end-to-end with outside
# tools) runs in the release build only.
function(swf2pdf_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SWF2PDF_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SWF2PDF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SWF2PDF_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
    SWF2PDF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
