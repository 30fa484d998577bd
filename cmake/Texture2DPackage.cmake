# The installable texture library: libtexture2d as a shared library (versioned SONAME) and a
# static one, each holding Texture2D and the platform code it uses (core, image, text, gl), its
# public headers under include/texture2d/, a CMake package (find_package(Texture2D CONFIG) ->
# Texture2D::Texture2D, Texture2D::Texture2D_static) and texture2d.pc.
# Include after add_subdirectory(src).
include(CMakePackageConfigHelpers)

# What a program using the library needs from the system: GLES for the header and the draws;
# the rest only to link the static library.
set(TEXTURE2D_PUBLIC_MODULES glesv1_cm)
set(TEXTURE2D_PRIVATE_MODULES egl libpng libjpeg libgif libtiff-4 libwebp libwebpdemux pixman-1 freetype2
  harfbuzz fontconfig libunibreak)
pkg_check_modules(TEXTURE2D_GLES REQUIRED IMPORTED_TARGET ${TEXTURE2D_PUBLIC_MODULES})
pkg_check_modules(TEXTURE2D_DEPS REQUIRED IMPORTED_TARGET ${TEXTURE2D_PRIVATE_MODULES})

# The headers a program includes, each with what it includes in turn; nothing else of the
# platform is reachable from them.
set(TEXTURE2D_PUBLIC_HEADERS
  Texture2D.h
  platform/core/Bundle.h
  platform/core/Exception.h
  platform/core/Geometry.h
  platform/image/ColorSpace.h
  platform/image/Image.h
  platform/image/ImageFile.h
  platform/text/Font.h
  platform/text/TextAlignment.h)
set(TEXTURE2D_INCLUDE_SUBDIR texture2d)

function(texture2d_library name type)
  add_library(${name} ${type} ${ARGN})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME texture2d
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} INTERFACE
    $<BUILD_INTERFACE:${ZINTRA_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${TEXTURE2D_INCLUDE_SUBDIR}>)
  # The headers use C++20 (defaulted comparisons).
  target_compile_features(${name} INTERFACE cxx_std_20)
  target_link_libraries(${name} PUBLIC PkgConfig::TEXTURE2D_GLES)
endfunction()

# Shared: Texture2D's object, and from the platform archives just the objects it reaches.
texture2d_library(texture2d_shared SHARED $<TARGET_OBJECTS:zintra_texture>)
set_target_properties(texture2d_shared PROPERTIES EXPORT_NAME Texture2D
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/texture2d.map)
target_link_libraries(texture2d_shared PRIVATE zintra_core zintra_image zintra_text zintra_gl)
target_link_options(texture2d_shared PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/texture2d.map)

# Static: one archive with every object of Texture2D and the four platform libraries.
texture2d_library(texture2d_static STATIC
  $<TARGET_OBJECTS:zintra_texture> $<TARGET_OBJECTS:zintra_core> $<TARGET_OBJECTS:zintra_image>
  $<TARGET_OBJECTS:zintra_text> $<TARGET_OBJECTS:zintra_gl>)
set_target_properties(texture2d_static PROPERTIES EXPORT_NAME Texture2D_static)
target_link_libraries(texture2d_static PRIVATE PkgConfig::TEXTURE2D_DEPS)

install(TARGETS texture2d_shared texture2d_static EXPORT Texture2DTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header ${TEXTURE2D_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${ZINTRA_INCLUDE}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${TEXTURE2D_INCLUDE_SUBDIR}/${folder})
endforeach()

# Spelt with spaces for the .pc and config files.
list(JOIN TEXTURE2D_PUBLIC_MODULES " " TEXTURE2D_PUBLIC_MODULES)
list(JOIN TEXTURE2D_PRIVATE_MODULES " " TEXTURE2D_PRIVATE_MODULES)

set(TEXTURE2D_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Texture2D)
install(EXPORT Texture2DTargets NAMESPACE Texture2D:: DESTINATION ${TEXTURE2D_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Texture2DConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/Texture2DConfig.cmake
  INSTALL_DESTINATION ${TEXTURE2D_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/Texture2DConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/Texture2DConfig.cmake
              ${CMAKE_BINARY_DIR}/package/Texture2DConfigVersion.cmake
        DESTINATION ${TEXTURE2D_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so `cmake --install --prefix` anywhere works.
file(RELATIVE_PATH TEXTURE2D_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/texture2d.pc.in ${CMAKE_BINARY_DIR}/package/texture2d.pc
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/texture2d.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
