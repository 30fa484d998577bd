# The built texture libraries hold nothing of the game's window, input, interface-file or
# command-line libraries and link none of the picture libraries they load when a file needs one,
# and the shared one is what a program links against for years: a versioned SONAME, and none of
# the GL entry points our GL layer defines for itself.
#   cmake -DSHARED=libtexture2d.so -DSTATIC=libtexture2d.a -DSONAME=libtexture2d.so.1 -P ...
set(faults)

execute_process(COMMAND readelf -d ${SHARED} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${SHARED}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
foreach(entry ${needed})
  if(entry MATCHES "SDL|json|CLI")
    list(APPEND faults "${SHARED} needs a library it must not: ${entry}")
  endif()
  # The picture libraries are loaded when a file needs them, and what they pull in with them.
  if(entry MATCHES "avif|jxl|heif|rsvg|cairo|glib|gobject|gio|OpenEXR")
    list(APPEND faults "${SHARED} links a library it loads when a file needs it: ${entry}")
  endif()
endforeach()
if(NOT dynamic MATCHES "Library soname: \\[${SONAME}\\]")
  list(APPEND faults "${SHARED} has no SONAME ${SONAME}")
endif()

# What each library defines or uses, demangled: a trace of SDL, nlohmann-json or CLI11 code.
foreach(listing "-D;${SHARED}" "${STATIC}")
  execute_process(COMMAND nm -C ${listing} OUTPUT_VARIABLE symbols RESULT_VARIABLE status
                  ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${listing}")
  endif()
  string(REGEX MATCHALL "[^\n]*(SDL_|nlohmann::|CLI::)[^\n]*" foreign "${symbols}")
  if(foreign)
    list(GET foreign 0 first)
    list(APPEND faults "${listing} holds code of a library it must not: ${first}")
  endif()
endforeach()

execute_process(COMMAND nm -D --defined-only ${SHARED} OUTPUT_VARIABLE exported)
string(REGEX MATCHALL "[^\n]* gl[A-Z][A-Za-z0-9]*" gl "${exported}")
if(gl)
  list(GET gl 0 first)
  list(APPEND faults "${SHARED} exports a GL entry point: ${first}")
endif()

# The exports are versioned (TEXTURE2D_2), so a program built against this library binds to this
# interface and no later one with the same names.
if(NOT exported MATCHES " A TEXTURE2D_2\n")
  list(APPEND faults "${SHARED} exports nothing under the version TEXTURE2D_2")
endif()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "texture libraries: clean")
