# The icon, the install rules and the Debian package. Included from the
# top-level CMakeLists.txt after the programs are defined.

include(GNUInstallDirs)

set(KALVEX_APP_ID "org.kalvex.Kalvex")
# The project's address, for the AppStream metadata (homepage and the
# screenshot, which is docs/screenshot.png published under it) and the package.
set(KALVEX_HOMEPAGE "https://kalvex.example.org" CACHE STRING "Project homepage")
set(KALVEX_MAINTAINER "The KALVEX developers <kalvex@example.org>" CACHE STRING
  "Maintainer of the Debian package")
# The date of the release PROJECT_VERSION names: goes into the AppStream
# release entry and the package's changelog.
set(KALVEX_RELEASE_DATE "2026-12-24")
set(KALVEX_RELEASE_TIME "Thu, 24 Dec 2026 12:00:00 +0000")  # the same day, as the changelog writes it
# Programs go into games/ under the prefix (/usr/games, /usr/local/games):
# where the Filesystem Hierarchy Standard and Debian put games, and on every
# user's PATH on Debian and its derivatives. The Debian package must put them
# there (lintian rejects a package of section "games" without), and one
# layout for the package and for `cmake --install` keeps the two alike.
# Systems whose PATH has no games/ folder set KALVEX_INSTALL_BINDIR=bin.
set(KALVEX_INSTALL_BINDIR "games" CACHE STRING "Where the programs are installed, under the prefix")

# --- the icon --------------------------------------------------------------
# make_icon draws the icon with the game's own drawing code at build time,
# for the icon theme and for the window.
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE kalvex_core)
kalvex_target_options(make_icon)

set(KALVEX_ICON_SIZES 16 24 32 48 64 128 256)
set(KALVEX_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icon")
set(KALVEX_ICON_FILES "${KALVEX_ICON_DIR}/icon.svg" "${KALVEX_ICON_DIR}/window_icon.inc"
  "${KALVEX_ICON_DIR}/icon.ico")
foreach(size IN LISTS KALVEX_ICON_SIZES)
  list(APPEND KALVEX_ICON_FILES "${KALVEX_ICON_DIR}/icon-${size}.png")
endforeach()
add_custom_command(
  OUTPUT ${KALVEX_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${KALVEX_ICON_DIR}"
  COMMAND make_icon "${KALVEX_ICON_DIR}"
  DEPENDS make_icon
  COMMENT "Drawing the icon")
add_custom_target(kalvex_icon ALL DEPENDS ${KALVEX_ICON_FILES})

if(TARGET kalvex_sdl)
  target_sources(kalvex_sdl PRIVATE "${KALVEX_ICON_DIR}/window_icon.inc")
  target_include_directories(kalvex_sdl PRIVATE "${KALVEX_ICON_DIR}")
endif()

# --- generated text files --------------------------------------------------
set(KALVEX_GEN_DIR "${CMAKE_CURRENT_BINARY_DIR}/packaging")
configure_file(packaging/metainfo.xml.in "${KALVEX_GEN_DIR}/${KALVEX_APP_ID}.metainfo.xml" @ONLY)
# The package's copyright file, in Debian's machine-readable format, from
# LICENSE: its copyright line, and the text after it as an indented field
# (empty lines as " .").
file(READ LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(KALVEX_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" body "${licence}")
string(STRIP "${body}" body)
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
set(KALVEX_LICENSE_BODY " ${body}")
configure_file(packaging/copyright.in "${KALVEX_GEN_DIR}/copyright" @ONLY)
configure_file(packaging/changelog.in "${KALVEX_GEN_DIR}/changelog" @ONLY)
configure_file(docs/man/kalvex.6.in "${KALVEX_GEN_DIR}/kalvex.6" @ONLY)
configure_file(docs/man/kalvex-headless.6.in "${KALVEX_GEN_DIR}/kalvex-headless.6" @ONLY)

# Manual pages and the changelog are installed compressed, as Debian wants;
# -n leaves the time out, so the same sources give the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(KALVEX_GZ_FILES)
foreach(name kalvex.6 kalvex-headless.6 changelog)
  add_custom_command(
    OUTPUT "${KALVEX_GEN_DIR}/${name}.gz"
    COMMAND "${GZIP_EXECUTABLE}" -9nc "${KALVEX_GEN_DIR}/${name}" > "${KALVEX_GEN_DIR}/${name}.gz"
    DEPENDS "${KALVEX_GEN_DIR}/${name}"
    VERBATIM)
  list(APPEND KALVEX_GZ_FILES "${KALVEX_GEN_DIR}/${name}.gz")
endforeach()
add_custom_target(kalvex_docs ALL DEPENDS ${KALVEX_GZ_FILES})

if(WIN32)
  # The zip of the Windows build instead of the install tree and package below.
  include(packaging/windows/windows.cmake)
  return()
endif()

# --- install rules -----------------------------------------------------------
set(KALVEX_PROGRAMS kalvex-headless)
if(TARGET kalvex)
  list(PREPEND KALVEX_PROGRAMS kalvex)
endif()
install(TARGETS ${KALVEX_PROGRAMS} RUNTIME DESTINATION "${KALVEX_INSTALL_BINDIR}")

if(TARGET kalvex)
  install(FILES packaging/${KALVEX_APP_ID}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${KALVEX_GEN_DIR}/${KALVEX_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  foreach(size IN LISTS KALVEX_ICON_SIZES)
    install(FILES "${KALVEX_ICON_DIR}/icon-${size}.png"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
      RENAME "${KALVEX_APP_ID}.png")
  endforeach()
  install(FILES "${KALVEX_ICON_DIR}/icon.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${KALVEX_APP_ID}.svg")
  install(FILES "${KALVEX_GEN_DIR}/kalvex.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
endif()
install(FILES "${KALVEX_GEN_DIR}/kalvex-headless.6.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES README.md docs/QUIRKS.md LICENSE "${KALVEX_GEN_DIR}/copyright" "${KALVEX_GEN_DIR}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# --- the Debian package ------------------------------------------------------
set(CPACK_PACKAGE_NAME kalvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The KALVEX developers")
set(CPACK_PACKAGE_CONTACT "${KALVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade shooter from the DOS era, frame for frame")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KALVEX_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kalvex_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Videos load the FFmpeg libraries when they are made, so their packages are
# not found among the programs' own libraries: they are recommended (the game
# plays without them; a video then says what is missing).
if(KALVEX_VIDEO)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "${KALVEX_LIBAVCODEC_PACKAGE}, ${KALVEX_LIBAVFORMAT_PACKAGE}, ${KALVEX_LIBAVUTIL_PACKAGE}")
endif()
# The summary above is the first line; the paragraphs below follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KALVEX is a small real-time arcade shooter in 16 colours at 640 x 480:
stars stream out of the centre, ships and saucers spiral out of the
depth, and the player steers a sight and shoots them before they grow
and fire back. It plays in a desktop window with keyboard or gamepad,
exactly as the DOS original played, frame for frame.

The package also holds kalvex-headless, which replays any game or
recording without a display and writes its frames as traces and PNG
files.")
# cpack needs dpkg-shlibdeps (dpkg-dev) and file to list the dependencies;
# say so now rather than at the end of a build.
find_program(KALVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KALVEX_FILE file)
if(NOT KALVEX_DPKG_SHLIBDEPS OR NOT KALVEX_FILE)
  message(STATUS "The Debian package (cpack) needs dpkg-dev and file: apt-get install dpkg-dev file")
endif()
include(CPack)

# What is installed and packaged: the file list, the validators, the
# installed programs, the .deb and lintian (tests/install_check.sh). Not in
# a sanitizer build, whose programs are not the ones a package ships.
if(BUILD_TESTING AND TARGET kalvex AND NOT KALVEX_SANITIZE)
  add_test(NAME install
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_check.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS install)
endif()
