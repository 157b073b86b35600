# cmake -DBINARY_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DGUI=ON|OFF -P check_install.cmake
# Installs the build tree into PREFIX, checks that every file a user's system
# expects is there, runs the installed program on the demo movie, and checks
# that the manual names every option of the program's help.
function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed:\n${output}")
endif()

set(expected
  bin/swf2pdf
  share/man/man1/swf2pdf.1
  share/bash-completion/completions/swf2pdf
  share/zsh/vendor-completions/_swf2pdf
  share/doc/swf2pdf/LICENSE
  share/doc/swf2pdf/THIRD-PARTY-NOTICES.md)
if(GUI)
  list(APPEND expected
    bin/swf2pdf-gui
    share/man/man1/swf2pdf-gui.1
    share/applications/swf2pdf-gui.desktop
    share/icons/hicolor/scalable/apps/swf2pdf.svg
    share/icons/hicolor/256x256/apps/swf2pdf.png
    share/metainfo/org.swf2pdf.swf2pdf.metainfo.xml)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("not installed: ${PREFIX}/${file}")
  endif()
endforeach()

file(READ "${PREFIX}/share/doc/swf2pdf/LICENSE" licence)
if(NOT licence MATCHES "Apache License[ \n]+Version 2.0")
  fail("the installed LICENSE is not the Apache License 2.0")
endif()

# The installed program converts the demo movie.
set(pdf "${PREFIX}/demo.pdf")
execute_process(COMMAND "${PREFIX}/bin/swf2pdf" "${SOURCE_DIR}/examples/demo.swf" -o "${pdf}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${pdf}")
  fail("the installed swf2pdf could not convert the demo movie:\n${output}")
endif()
file(READ "${pdf}" head LIMIT 9 HEX)
if(NOT head STREQUAL "255044462d312e340a")  # "%PDF-1.4\n"
  fail("the installed swf2pdf wrote no PDF: ${head}")
endif()

# The manual and the help agree: every option of every command is in it.
execute_process(COMMAND "${PREFIX}/bin/swf2pdf" --help-all OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  fail("swf2pdf --help-all failed")
endif()
file(READ "${PREFIX}/share/man/man1/swf2pdf.1" manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCHALL "--[a-z][-a-z]*" options "${help}")
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 20)
  fail("--help-all lists only ${count} options")
endif()
foreach(option IN LISTS options)
  string(FIND "${manual}" "${option}" at)
  if(at LESS 0)
    fail("the manual does not mention ${option}, which --help-all lists")
  endif()
endforeach()
foreach(command convert info render images)
  string(FIND "${manual}" "${command}" at)
  if(at LESS 0)
    fail("the manual does not mention the ${command} command")
  endif()
endforeach()

if(GUI)
  set(entry "${PREFIX}/share/applications/swf2pdf-gui.desktop")
  file(STRINGS "${entry}" lines)
  foreach(required "[Desktop Entry]" "Type=Application" "Exec=swf2pdf-gui %F" "Icon=swf2pdf" "Terminal=false"
                   "MimeType=application/x-shockwave-flash;application/vnd.adobe.flash.movie;")
    list(FIND lines "${required}" at)
    if(at LESS 0)
      fail("${entry} lacks ${required}")
    endif()
  endforeach()
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net
                            "${PREFIX}/share/metainfo/org.swf2pdf.swf2pdf.metainfo.xml"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      fail("appstreamcli validate refuses the metainfo:\n${output}")
    endif()
  else()
    message(STATUS "appstreamcli not found: the metainfo is not validated")
  endif()
  file(READ "${PREFIX}/share/icons/hicolor/256x256/apps/swf2pdf.png" png LIMIT 24 HEX)
  # PNG signature, IHDR, width 256 and height 256.
  if(NOT png MATCHES "^89504e470d0a1a0a0000000d494844520000010000000100")
    fail("the installed icon is not a 256 x 256 PNG picture")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
