# Checks that the engine's layers include one way only. Each layer may
# include itself, the layers below it and the subsystems named for it;
# nothing else of src/. Files directly in the engine folder are its public
# face, the top layer.
#
# Used at configure time (include() and swf2pdf_check_engine_layers) and as
# a test (cmake -DENGINE_DIR=... -P EngineLayers.cmake).

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Bottom to top. A layer added later takes its place in this list.
set(SWF2PDF_ENGINE_LAYERS decode parse timeline avm1 raster)
# Subsystems outside the engine each layer may use, besides those the
# layers below it may use.
set(SWF2PDF_ENGINE_OUTSIDE_decode platform)
set(SWF2PDF_ENGINE_OUTSIDE_parse swf)
# Layers that hold plain data or logic only: no drawing library.
set(SWF2PDF_ENGINE_NO_CAIRO decode parse timeline avm1)

function(swf2pdf_engine_layer_of engine_dir file out)
  file(RELATIVE_PATH relative ${engine_dir} ${file})
  string(REGEX MATCH "^[^/]+/" top "${relative}")
  if(top)
    string(REGEX REPLACE "/$" "" top "${top}")
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} face PARENT_SCOPE)
  endif()
endfunction()

# The include prefixes (below src/) a layer may use.
function(swf2pdf_engine_allowed layer out)
  set(allowed)
  foreach(below IN LISTS SWF2PDF_ENGINE_LAYERS)
    list(APPEND allowed "engine/${below}/" ${SWF2PDF_ENGINE_OUTSIDE_${below}})
    if(below STREQUAL layer)
      break()
    endif()
  endforeach()
  if(layer STREQUAL "face")
    list(APPEND allowed "engine/")
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

function(swf2pdf_check_engine_layers engine_dir)
  file(GLOB_RECURSE files ${engine_dir}/*.h ${engine_dir}/*.cpp)
  set(problems)
  foreach(file IN LISTS files)
    swf2pdf_engine_layer_of(${engine_dir} ${file} layer)
    if(NOT layer STREQUAL "face" AND NOT layer IN_LIST SWF2PDF_ENGINE_LAYERS)
      list(APPEND problems "${file}: folder ${layer} is not a layer of the engine")
      continue()
    endif()
    swf2pdf_engine_allowed(${layer} allowed)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        set(ok FALSE)
        foreach(prefix IN LISTS allowed)
          string(FIND "${target}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        endforeach()
        # The face's own headers sit directly in engine/.
        if(NOT ok AND layer STREQUAL "face" AND target MATCHES "^engine/[^/]+$")
          set(ok TRUE)
        endif()
        if(NOT ok)
          list(APPEND problems "${file}: layer ${layer} includes \"${target}\"")
        endif()
      elseif(layer IN_LIST SWF2PDF_ENGINE_NO_CAIRO AND line MATCHES "<(cairo[^>]*)>")
        list(APPEND problems "${file}: layer ${layer} includes <${CMAKE_MATCH_1}>")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "engine layers include upwards or outside their reach:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ENGINE_DIR)
  swf2pdf_check_engine_layers(${ENGINE_DIR})
  message(STATUS "engine layers: every include points down")
endif()
