# Script-level tests, included from the top-level CMakeLists.txt when testing
# is on. Each block registers one script.

# --- e2e_window: the game in a real window on a virtual X server -------------
# tests/e2e_window.sh starts Xvfb, runs `kalvex`, types keys with xdotool,
# checks pixels of screenshots and ends the game by a close request (sent by
# the small X11 helper below), SIGTERM and SIGINT. It exits 77 (skipped) when
# Xvfb, xdotool or xwd is missing.
if(KALVEX_WINDOWED)
  find_package(X11)
  if(X11_FOUND)
    add_executable(kalvex_wm_delete ${CMAKE_CURRENT_LIST_DIR}/e2e/wm_delete.cpp)
    target_link_libraries(kalvex_wm_delete PRIVATE X11::X11)
    kalvex_target_options(kalvex_wm_delete)
    add_test(NAME e2e_window
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_window.sh
        $<TARGET_FILE:kalvex> $<TARGET_FILE:kalvex_wm_delete>
        ${CMAKE_CURRENT_BINARY_DIR}/e2e_window)
    set_tests_properties(e2e_window PROPERTIES
      SKIP_RETURN_CODE 77
      TIMEOUT 120
      LABELS "e2e;window")
  else()
    message(STATUS "e2e_window: no X11 development files, test not added")
  endif()
endif()
# --- end of e2e_window -------------------------------------------------------

# --- e2e_record: recorded games in a real window -----------------------------
# tests/e2e_record.sh plays a game in `kalvex` with --record and --trace
# (keys from xdotool), replays the recording with kalvex-headless and checks
# that the two traces are identical; then records a game killed with SIGKILL
# and checks that it replays, and two games across the port's time keys (a
# pause, a quick save, a rewind, a quick load; a replay sought through and
# taken over) that must replay to their window's traces. About 45 s; skipped
# (77) without Xvfb or xdotool.
if(KALVEX_WINDOWED)
  add_test(NAME e2e_record
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_record.sh
      $<TARGET_FILE:kalvex> $<TARGET_FILE:kalvex-headless>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e_record)
  set_tests_properties(e2e_record PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    LABELS "e2e;window")
endif()
# --- end of e2e_record -------------------------------------------------------

# --- e2e_files: the window's files on every way out ----------------------------
# tests/e2e_files.sh ends recorded and traced games in a real window by
# destroying the window from outside, SIGTERM with the X server stopped, a
# trace pipe nobody reads or that is closed, and killing the X server; the
# files must be complete (replayed exactly by kalvex-headless) or said to be
# incomplete with status 3. About 25 s; skipped (77) without Xvfb or xdotool.
if(KALVEX_WINDOWED)
  add_test(NAME e2e_files
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_files.sh
      $<TARGET_FILE:kalvex> $<TARGET_FILE:kalvex-headless>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e_files)
  set_tests_properties(e2e_files PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    LABELS "e2e;window")
endif()
# --- end of e2e_files --------------------------------------------------------

# --- e2e_clip: the clip key in a real window ---------------------------------
# tests/e2e_clip.sh plays a game with --record, saves a clip with the clip key
# and checks it against kalvex-headless's video of the recording, and the
# window's frame period while the clip was made (its frame log: reported,
# failing only when the window was held up). About 20 s;
# skipped (77) without Xvfb, xdotool or ffmpeg, or in a build without clips.
if(KALVEX_WINDOWED AND KALVEX_VIDEO AND KALVEX_OS STREQUAL "posix")
  add_test(NAME e2e_clip
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_clip.sh
      $<TARGET_FILE:kalvex> $<TARGET_FILE:kalvex-headless>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e_clip)
  set_tests_properties(e2e_clip PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    LABELS "e2e;window")
endif()
# --- end of e2e_clip ---------------------------------------------------------

# --- e2e_display: the window's picture on a 1920 x 1080 screen -----------------
# tests/e2e_display.sh checks sharp scaling in fullscreen pixel by pixel
# against the game's own screenshot (tests/e2e/picture_check.py), a message
# over the picture and not in the screenshot, and the 640 x 350 screen at 4:3
# with the runner's trace. About 30 s; skipped (77) without Xvfb, xdotool or
# python3.
if(KALVEX_WINDOWED)
  add_test(NAME e2e_display
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_display.sh
      $<TARGET_FILE:kalvex> $<TARGET_FILE:kalvex-headless>
      ${CMAKE_CURRENT_BINARY_DIR}/e2e_display)
  set_tests_properties(e2e_display PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    LABELS "e2e;window")
endif()
# --- end of e2e_display ------------------------------------------------------
