# Manual pages for Zintra and texture2d, made at build time from their own --help by help2man, so
# they never drift from the programs. In the build tree under share/man/man1, as installed.
# Include after the programs' targets exist.
option(ZINTRA_MANPAGES "Build the manual pages (needs help2man)" ON)
if(NOT ZINTRA_MANPAGES)
  return()
endif()
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man not found: run scripts/setup, or configure with -DZINTRA_MANPAGES=OFF")
endif()

set(ZINTRA_MAN_DIR ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1)
set(ZINTRA_MAN_PAGES)

# zintra_man_page(program "one-line description" [PAGE name COMMAND word VERSION version])
# PAGE and COMMAND make the page of a command of the program (texture2d convert, from
# `texture2d convert --help`).
function(zintra_man_page program description)
  cmake_parse_arguments(ARG "" "PAGE;COMMAND;VERSION" "" ${ARGN})
  set(name ${program})
  set(help_option --help)
  if(ARG_PAGE)
    set(name ${ARG_PAGE})
    set(help_option "${ARG_COMMAND} --help")
  endif()
  # The version comes from the project, so a program needs no --version of its own.
  set(version ${PROJECT_VERSION})
  if(ARG_VERSION)
    set(version ${ARG_VERSION})
  endif()
  set(page ${ZINTRA_MAN_DIR}/${name}.1)
  # In a UTF-8 locale, so that the help's own characters (an ellipsis) reach the page as they are,
  # not as "???".
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZINTRA_MAN_DIR}
    COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${description}
            --help-option=${help_option}
            --version-string=${version} --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Writing the manual page ${name}.1"
    VERBATIM)
  list(APPEND ZINTRA_MAN_PAGES ${page})
  set(ZINTRA_MAN_PAGES ${ZINTRA_MAN_PAGES} PARENT_SCOPE)
endfunction()

zintra_man_page(Zintra "tap the sprites before they vanish")
zintra_man_page(texture2d "make an OpenGL ES texture from an image, raw pixels or text, and report it"
  VERSION ${TEXTURE2D_VERSION})
zintra_man_page(texture2d "write KTX texture files from pictures and texture files"
  PAGE texture2d-convert COMMAND convert VERSION ${TEXTURE2D_VERSION})
add_custom_target(man_pages ALL DEPENDS ${ZINTRA_MAN_PAGES})
