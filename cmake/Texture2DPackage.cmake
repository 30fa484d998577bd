# The installable texture library: libtexture2d as a shared library (versioned SONAME) and a
# static one, each holding Texture2D and the code it is built on (core, raster, formats, text, gl), its
# public headers under include/texture2d/, a CMake package (find_package(Texture2D CONFIG) ->
# Texture2D::Texture2D, Texture2D::Texture2D_static) and texture2d.pc. All of it installs as the
# component "texture2d", with the texture2d tool, its manual page and the docs.
# Include after add_subdirectory(src).
include(CMakePackageConfigHelpers)

# TEXTURE2D_VERSION and TEXTURE2D_SOVERSION are set in the top-level CMakeLists.txt.

# What linking the static library takes from the system; the shared one has them in its NEEDED
# entries, and its headers include nothing of theirs.
set(TEXTURE2D_PRIVATE_MODULES glesv1_cm egl libpng libjpeg libgif libtiff-4 libwebp libwebpdemux
  libzstd pixman-1 freetype2 harfbuzz fontconfig libunibreak fribidi OpenEXR)
# Debian's development packages for them, for the message a consumer sees when one is missing.
set(TEXTURE2D_PRIVATE_PACKAGES "libgles-dev libegl-dev libpng-dev libjpeg62-turbo-dev libgif-dev \
libtiff-dev libwebp-dev libzstd-dev libpixman-1-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev \
libunibreak-dev libastcenc-dev libsquish-dev libfribidi-dev libopenexr-dev")
pkg_check_modules(TEXTURE2D_DEPS REQUIRED IMPORTED_TARGET ${TEXTURE2D_PRIVATE_MODULES})
# The ASTC codec library has no .pc file, and libsquish's names an include folder that is not
# there: the static library names them by themselves.
find_package(astcenc REQUIRED CONFIG)
set(TEXTURE2D_PRIVATE_LIBRARIES astcenc squish)

file(GLOB TEXTURE2D_PUBLIC_HEADERS CONFIGURE_DEPENDS ${ZINTRA_PUBLIC_INCLUDE}/texture2d/*.h)

function(texture2d_library name type)
  add_library(${name} ${type} ${ARGN})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME texture2d
    VERSION ${TEXTURE2D_VERSION}
    SOVERSION ${TEXTURE2D_SOVERSION}
    POSITION_INDEPENDENT_CODE ON
    LINKER_LANGUAGE CXX)
  target_include_directories(${name} INTERFACE
    $<BUILD_INTERFACE:${ZINTRA_PUBLIC_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The installed headers are C++17.
  target_compile_features(${name} INTERFACE cxx_std_17)
endfunction()

# Shared: Texture2D's objects, and from the platform archives just the objects they reach. Only
# the public namespace is exported (hidden visibility inside, and the version script).
texture2d_library(texture2d_shared SHARED $<TARGET_OBJECTS:zintra_texture>)
set_target_properties(texture2d_shared PROPERTIES EXPORT_NAME Texture2D
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/texture2d.map)
target_link_libraries(texture2d_shared PRIVATE zintra_core zintra_raster zintra_formats zintra_text
  zintra_gl PkgConfig::ZSTD ${SQUISH_LIBRARY})
target_link_options(texture2d_shared PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/texture2d.map -Wl,--no-undefined)

# Static: every object of Texture2D and the four platform libraries linked into one relocatable
# object whose own definitions outside the public namespace (our platform code, the GL extension
# entry points our GL layer defines for itself) are made local: nothing of ours can clash with a
# program's own symbols.
set(TEXTURE2D_MERGED ${CMAKE_BINARY_DIR}/package/texture2d-merged.o)
add_custom_command(OUTPUT ${TEXTURE2D_MERGED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${CMAKE_LINKER} -r -o ${TEXTURE2D_MERGED}.tmp
          $<TARGET_OBJECTS:zintra_texture> $<TARGET_OBJECTS:zintra_core>
          $<TARGET_OBJECTS:zintra_raster> $<TARGET_OBJECTS:zintra_formats> $<TARGET_OBJECTS:zintra_text> $<TARGET_OBJECTS:zintra_gl>
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY} -DIN=${TEXTURE2D_MERGED}.tmp
          -DOUT=${TEXTURE2D_MERGED} -P ${CMAKE_CURRENT_LIST_DIR}/LocalizeSymbols.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TEXTURE2D_MERGED}.tmp
  DEPENDS zintra_texture zintra_core zintra_raster zintra_formats zintra_text zintra_gl
          ${CMAKE_CURRENT_LIST_DIR}/LocalizeSymbols.cmake
  COMMAND_EXPAND_LISTS
  COMMENT "Merging the static texture library into one object")
set_source_files_properties(${TEXTURE2D_MERGED} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
texture2d_library(texture2d_static STATIC ${TEXTURE2D_MERGED})
set_target_properties(texture2d_static PROPERTIES EXPORT_NAME Texture2D_static)
target_link_libraries(texture2d_static INTERFACE $<BUILD_INTERFACE:PkgConfig::TEXTURE2D_DEPS>
  $<BUILD_INTERFACE:astcenc::astcenc> $<BUILD_INTERFACE:${SQUISH_LIBRARY}>
  $<INSTALL_INTERFACE:Texture2D::Dependencies>)

install(TARGETS texture2d_shared EXPORT Texture2DTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT texture2d NAMELINK_COMPONENT texture2d)
install(TARGETS texture2d_static EXPORT Texture2DStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT texture2d)
# What a user ships: the installed libraries carry no debug information (8 MB of the shared
# library's 8.5 in an optimised build with it) unless TEXTURE2D_INSTALL_DEBUG_INFO asks to keep
# it. The build tree keeps it for the tests and debuggers.
option(TEXTURE2D_INSTALL_DEBUG_INFO "Keep debug information in the installed texture library" OFF)
if(NOT TEXTURE2D_INSTALL_DEBUG_INFO)
  install(CODE "
    foreach(library \"$<TARGET_FILE_NAME:texture2d_shared>\" \"$<TARGET_FILE_NAME:texture2d_static>\")
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${library}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\${path}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip the debug information from \${path}\")
      endif()
    endforeach()" COMPONENT texture2d)
endif()
install(FILES ${TEXTURE2D_PUBLIC_HEADERS}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/texture2d COMPONENT texture2d)

set(TEXTURE2D_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Texture2D)
install(EXPORT Texture2DTargets NAMESPACE Texture2D:: DESTINATION ${TEXTURE2D_CMAKE_DIR}
        COMPONENT texture2d)
install(EXPORT Texture2DStaticTargets NAMESPACE Texture2D:: DESTINATION ${TEXTURE2D_CMAKE_DIR}
        COMPONENT texture2d)
list(JOIN TEXTURE2D_PRIVATE_MODULES " " TEXTURE2D_PRIVATE_MODULES_SPACED)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Texture2DConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/Texture2DConfig.cmake
  INSTALL_DESTINATION ${TEXTURE2D_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/Texture2DConfigVersion.cmake
  VERSION ${TEXTURE2D_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/Texture2DConfig.cmake
              ${CMAKE_BINARY_DIR}/package/Texture2DConfigVersion.cmake
        DESTINATION ${TEXTURE2D_CMAKE_DIR} COMPONENT texture2d)

# The .pc file finds its prefix from where it lies, so `cmake --install --prefix` anywhere works.
# It requires no other .pc file: the static link line is spelt out, as the system's pkg-config
# answered it here.
file(RELATIVE_PATH TEXTURE2D_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
list(JOIN TEXTURE2D_DEPS_STATIC_LDFLAGS " " TEXTURE2D_STATIC_LIBS)
foreach(library ${TEXTURE2D_PRIVATE_LIBRARIES})
  string(APPEND TEXTURE2D_STATIC_LIBS " -l${library}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/texture2d.pc.in ${CMAKE_BINARY_DIR}/package/texture2d.pc
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/texture2d.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT texture2d)

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/docs/texture2d.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/texture2d COMPONENT texture2d)
