# cmake -DSOURCE_DIR=... -DWORK=... -P check_no_test_libraries.cmake
# Configures the project with BUILD_TESTING=OFF while GoogleTest and Google
# Benchmark cannot be found, and checks that the build still has both
# programs and links neither library.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}" -G Ninja -DCMAKE_BUILD_TYPE=Release
                        -DBUILD_TESTING=OFF -DGTest_DIR=/nonexistent -DGTEST_ROOT=/nonexistent
                        -Dbenchmark_DIR=/nonexistent -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with BUILD_TESTING=OFF failed:\n${output}")
endif()
file(READ "${WORK}/build.ninja" rules)
foreach(unwanted gtest gmock benchmark)
  string(FIND "${rules}" "lib${unwanted}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "the build without tests still links ${unwanted}")
  endif()
endforeach()
foreach(program "src/cli/swf2pdf:")
  string(FIND "${rules}" "build ${program}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the build without tests lacks ${program}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
