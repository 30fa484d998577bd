# Installing as a Linux system expects, in two components:
#   Zintra     the game: the program in bin/, its resources in share/zintra/ (the program finds
#              them from its own folder), its manual page, and the desktop entry and icon that put
#              it in application menus;
#   texture2d  the texture library (cmake/Texture2DPackage.cmake), with the texture2d tool and
#              its manual page.
# `cmake --install build --component NAME` installs one; without --component, both.
# Include after the targets exist (after add_subdirectory(src) and tools).
include(GNUInstallDirs)

install(TARGETS Zintra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Zintra)
install(TARGETS texture2d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT texture2d)

install(DIRECTORY ${ZINTRA_RESOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zintra
        COMPONENT Zintra)

if(ZINTRA_MAN_PAGES)
  foreach(page ${ZINTRA_MAN_PAGES})
    get_filename_component(program ${page} NAME_WE)
    set(component Zintra)
    if(program MATCHES "^texture2d")
      set(component texture2d)
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()

install(FILES ${CMAKE_SOURCE_DIR}/resources/zintra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Zintra)
install(FILES ${ZINTRA_RESOURCE_DIR}/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME zintra.png COMPONENT Zintra)
