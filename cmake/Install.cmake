# Installing Zintra: the program with its bundle beside it (the program looks for
# <its folder>/Zintra.bundle), and the desktop entry and icon that put it in application menus.
# Include after the targets exist (after add_subdirectory(src) and tools).
include(GNUInstallDirs)

install(TARGETS Zintra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry sits among the resources but is for menus, not for the game.
install(DIRECTORY ${ZINTRA_BUNDLE_DIR}/ DESTINATION ${CMAKE_INSTALL_BINDIR}/Zintra.bundle
        PATTERN "*.desktop" EXCLUDE)

install(FILES ${CMAKE_SOURCE_DIR}/resources/zintra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZINTRA_BUNDLE_DIR}/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME zintra.png)
