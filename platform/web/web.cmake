# The WebAssembly build with Debian's emscripten (the `web` preset): the game
# on a static page (site/: index.html, kalvex.js, kalvex.wasm) and
# kalvex-headless for node. Included from the top CMakeLists.txt.

# CLI11 is headers only; the host's copy serves, through a folder that holds
# just it (the host's /usr/include must not shadow the WebAssembly C library).
find_path(KALVEX_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KALVEX_CLI11_DIR)
  message(FATAL_ERROR "CLI11 headers not found (Debian package libcli11-dev)")
endif()
set(KALVEX_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${KALVEX_HOST_HEADERS})
file(CREATE_LINK ${KALVEX_CLI11_DIR}/CLI ${KALVEX_HOST_HEADERS}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${KALVEX_HOST_HEADERS})

# The run ends by an exception thrown from inside a wait (a tick limit, a
# failed write): catching must work.
target_compile_options(kalvex_options INTERFACE -sDISABLE_EXCEPTION_CATCHING=0)
target_link_options(kalvex_options INTERFACE -sDISABLE_EXCEPTION_CATCHING=0)

# WebAssembly's 128-bit vectors, which node and the browsers have had since
# 2021: the SSE2 paths of the screen's fills and of the trace's hash compile
# to them (emscripten maps the SSE2 intrinsics), the same bytes compared and
# written as natively, so a frame's results do not change.
target_compile_options(kalvex_options INTERFACE -msimd128 -msse2)
target_link_options(kalvex_options INTERFACE -msimd128)

# The engine compiles each WebAssembly function by itself and inlines none
# into another, so a call costs its whole frame set-up (a stack check, the
# registers it saves, the memory's base loaded again after it). The drawing
# primitives, the graphics calls above them, and the starfield's and the
# objects' loops that call them over a thousand times a frame are compiled
# with more inlining than clang's default. (The main loop is left out: its
# own code runs unoptimised for the whole game, as the engine replaces a
# function only between calls. A higher threshold gave more instructions a
# frame, and the code the engine compiles at start-up grows with it.)
foreach(hot platform/draw/raster.cpp platform/dos/graphics.cpp view/starfield.cpp objects/frame_loop.cpp)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${hot} PROPERTIES COMPILE_OPTIONS "-mllvm;-inline-threshold=1000")
endforeach()

set(KALVEX_NATIVE_DIR "${CMAKE_SOURCE_DIR}/build/ci-release" CACHE PATH
  "A native build whose kalvex-headless and trig_digest the web tests compare with")

function(kalvex_web_targets)
  # kalvex-headless for node, reading and writing the host's files.
  target_link_options(kalvex-headless PRIVATE
    -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
    # Newer node has fetch(), which this emscripten would use on a file path.
    -sWASM_ASYNC_COMPILATION=0)

  # The page. The game's blocking main loop runs as it is: ASYNCIFY lets a
  # wait or a poll give control back to the browser and resume.
  add_executable(kalvex-web platform/web/web_main.cpp platform/web/web_backend.cpp platform/web/keymap.cpp
    platform/web/gamepad.cpp)
  target_link_libraries(kalvex-web PRIVATE kalvex_play)
  kalvex_target_options(kalvex-web)
  set_target_properties(kalvex-web PROPERTIES
    OUTPUT_NAME kalvex
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
  target_link_options(kalvex-web PRIVATE
    -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    # A long replay (hours of a held key) needs more than the first heap;
    # a malloc that fails then returns null and is told, never an abort.
    -sALLOW_MEMORY_GROWTH=1
    # Each game is an instance of its own (createKalvex), so that the page
    # starts a new game or a replay with every global fresh, without a reload.
    -sMODULARIZE=1 -sEXPORT_NAME=createKalvex
    # What the page and the EM_JS functions use of the runtime, named so that
    # every emscripten release includes it.
    -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8,FS]
    -sEXPORTED_FUNCTIONS=[_main,_malloc,_free]
    -sFORCE_FILESYSTEM=1)
  find_program(KALVEX_NODE NAMES node nodejs REQUIRED)
  # The icons of the installed page, drawn by the game's drawing code, as the
  # desktop's are; make_icon runs under node.
  add_executable(make_icon tools/make_icon.cpp)
  target_link_libraries(make_icon PRIVATE kalvex_core)
  kalvex_target_options(make_icon)
  target_link_options(make_icon PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
  set(site ${CMAKE_BINARY_DIR}/site)
  add_custom_command(OUTPUT ${site}/icon-192.png ${site}/icon-512.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND ${KALVEX_NODE} $<TARGET_FILE:make_icon> ${site} 192 512
    COMMAND ${KALVEX_NODE} ${CMAKE_SOURCE_DIR}/platform/web/png_deflate.js ${site}/icon-192.png ${site}/icon-512.png
    DEPENDS make_icon ${CMAKE_SOURCE_DIR}/platform/web/png_deflate.js
    COMMENT "Drawing the page's icons")
  # The page's other files, then the service worker named by them all.
  set(page_files index.html manifest.webmanifest sw.js site_version.cmake)
  list(TRANSFORM page_files PREPEND ${CMAKE_SOURCE_DIR}/platform/web/)
  add_custom_command(OUTPUT ${site}/sw.js ${site}/index.html ${site}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${CMAKE_SOURCE_DIR}/platform/web/index.html ${CMAKE_SOURCE_DIR}/platform/web/manifest.webmanifest ${site}
    COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${CMAKE_SOURCE_DIR}/platform/web/sw.js
      -P ${CMAKE_SOURCE_DIR}/platform/web/site_version.cmake
    DEPENDS kalvex-web $<TARGET_FILE:kalvex-web> ${page_files} ${site}/icon-192.png ${site}/icon-512.png
    COMMENT "Writing the page and its service worker")
  add_custom_target(kalvex_site ALL DEPENDS ${site}/sw.js)

  # The same sine and cosine digest as the native build's, for the tests,
  # and the same digest of the screen coordinates.
  foreach(digest trig_digest coord_digest)
    add_executable(${digest} tests/tools/${digest}.cpp)
    target_link_libraries(${digest} PRIVATE kalvex_core)
    kalvex_target_options(${digest})
    target_link_options(${digest} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
  endforeach()

  if(BUILD_TESTING)
    include(${CMAKE_SOURCE_DIR}/tests/web/tests.cmake)
  endif()
endfunction()
