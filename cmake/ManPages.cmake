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

# zintra_man_page(program "one-line description")
function(zintra_man_page program description)
  set(page ${ZINTRA_MAN_DIR}/${program}.1)
  # The version comes from the project, so a program needs no --version of its own.
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZINTRA_MAN_DIR}
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${description}
            --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Writing the manual page ${program}.1"
    VERBATIM)
  list(APPEND ZINTRA_MAN_PAGES ${page})
  set(ZINTRA_MAN_PAGES ${ZINTRA_MAN_PAGES} PARENT_SCOPE)
endfunction()

zintra_man_page(Zintra "tap the sprites before they vanish")
zintra_man_page(texture2d "make an OpenGL ES texture from an image, raw pixels or text, and report it")
add_custom_target(man_pages ALL DEPENDS ${ZINTRA_MAN_PAGES})
