# The Windows build's own pieces, included from packaging/packaging.cmake:
# the programs' resources (icon, version information, manifest), SDL2.dll
# beside them, and the zip that CPack makes of the install tree:
#   kalvex-<version>-win64.zip: kalvex.exe, kalvex-headless.exe, SDL2.dll,
#   README.txt, LICENSE.txt and licenses/ (what is linked in).
set(KALVEX_WIN_DIR "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows")
set(KALVEX_WIN_GEN "${CMAKE_CURRENT_BINARY_DIR}/windows")
file(MAKE_DIRECTORY "${KALVEX_WIN_GEN}")

# The programs and the tests run beside SDL2.dll, in the build tree as in
# the zip; copied now, so that the build's own runs under Wine (the icon
# tool, test discovery) find it.
get_target_property(KALVEX_SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
if(NOT KALVEX_SDL2_DLL)
  get_target_property(KALVEX_SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION)
endif()
file(COPY "${KALVEX_SDL2_DLL}" DESTINATION "${CMAKE_CURRENT_BINARY_DIR}")

# Version numbers for the version resource, from the project's version.
string(REPLACE "." ";" KALVEX_VERSION_PARTS "${PROJECT_VERSION}")
list(GET KALVEX_VERSION_PARTS 0 KALVEX_VERSION_MAJOR)
list(GET KALVEX_VERSION_PARTS 1 KALVEX_VERSION_MINOR)
list(GET KALVEX_VERSION_PARTS 2 KALVEX_VERSION_PATCH)
set(KALVEX_MANIFEST "${KALVEX_WIN_DIR}/kalvex.manifest")
set(KALVEX_ICO "${KALVEX_ICON_DIR}/icon.ico")

# kalvex_windows_resources(TARGET DESCRIPTION): the icon, the version
# information and the manifest, compiled into TARGET.
function(kalvex_windows_resources target description)
  set(KALVEX_RC_NAME "${target}")
  set(KALVEX_RC_DESCRIPTION "${description}")
  configure_file("${KALVEX_WIN_DIR}/program.rc.in" "${KALVEX_WIN_GEN}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${KALVEX_WIN_GEN}/${target}.rc")
  set_source_files_properties("${KALVEX_WIN_GEN}/${target}.rc" PROPERTIES
    OBJECT_DEPENDS "${KALVEX_ICO};${KALVEX_MANIFEST}")
endfunction()
kalvex_windows_resources(kalvex "KALVEX, the arcade shooter")
kalvex_windows_resources(kalvex-headless "KALVEX headless runner: traces and pictures of any game")
# kalvex_windows_test_resources(TARGET): the manifest alone, so that a test
# program runs with the programs' code page.
function(kalvex_windows_test_resources target)
  configure_file("${KALVEX_WIN_DIR}/tests.rc.in" "${KALVEX_WIN_GEN}/tests.rc" @ONLY)
  target_sources(${target} PRIVATE "${KALVEX_WIN_GEN}/tests.rc")
  set_source_files_properties("${KALVEX_WIN_GEN}/tests.rc" PROPERTIES OBJECT_DEPENDS "${KALVEX_MANIFEST}")
endfunction()

# --- the zip -------------------------------------------------------------------
install(TARGETS kalvex kalvex-headless RUNTIME DESTINATION .)
install(FILES "${KALVEX_SDL2_DLL}" DESTINATION .)
install(FILES "${KALVEX_WIN_DIR}/README.txt" DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES docs/QUIRKS.md DESTINATION . RENAME QUIRKS.txt)
foreach(lib SDL2 libpng zlib CLI11)
  install(FILES "${KALVEX_CROSS_PREFIX}/share/licenses/${lib}.txt" DESTINATION licenses)
endforeach()
# toml++ (the settings file), header-only: its Debian package's copyright.
install(FILES /usr/share/doc/libtomlplusplus-dev/copyright DESTINATION licenses RENAME toml++.txt)

set(CPACK_PACKAGE_NAME kalvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The KALVEX developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "kalvex-${PROJECT_VERSION}-win64")
# Unpacked, the zip is one folder of that name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
