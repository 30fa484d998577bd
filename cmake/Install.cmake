# Installing Zintra as a Linux desktop expects it: the programs in bin/, the game's resources in
# share/zintra/ (the program finds them from its own folder), the manual pages, and the desktop
# entry and icon that put it in application menus. The texture library installs itself
# (cmake/Texture2DPackage.cmake).
# Include after the targets exist (after add_subdirectory(src) and tools).
include(GNUInstallDirs)

install(TARGETS Zintra texture2d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${ZINTRA_RESOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zintra)

if(ZINTRA_MAN_PAGES)
  install(FILES ${ZINTRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/resources/zintra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZINTRA_RESOURCE_DIR}/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME zintra.png)
