# Tests of the Windows build that compare it with the native ci-release build
# (whose programs they run beside the .exe files under Wine). A test whose
# tool is missing ends with status 77 and says which: ctest reports it as
# skipped.
find_program(KALVEX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(KALVEX_NATIVE_DIR "${CMAKE_SOURCE_DIR}/build/ci-release" CACHE PATH
  "The native build the Windows programs are compared with")
set(KALVEX_WINDOWS_TESTS ${CMAKE_SOURCE_DIR}/tests/windows)

add_test(NAME windows.determinism
  COMMAND ${KALVEX_PYTHON} ${KALVEX_WINDOWS_TESTS}/determinism.py
    ${KALVEX_NATIVE_DIR}/kalvex-headless $<TARGET_FILE:kalvex-headless> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows.determinism PROPERTIES LABELS windows SKIP_RETURN_CODE 77 TIMEOUT 300)

# kalvex.exe in a window under Wine on a virtual X server; its recording is
# replayed by the native runner.
add_test(NAME windows.e2e_window
  COMMAND bash ${KALVEX_WINDOWS_TESTS}/e2e_window.sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kalvex>
    ${KALVEX_NATIVE_DIR}/kalvex-headless ${KALVEX_NATIVE_DIR}/kalvex_wm_delete ${CMAKE_BINARY_DIR}/e2e_window)
set_tests_properties(windows.e2e_window PROPERTIES LABELS "windows;window;e2e" SKIP_RETURN_CODE 77 TIMEOUT 180)

# The zip, unpacked and run in a fresh Wine prefix.
add_test(NAME windows.zip
  COMMAND bash ${KALVEX_WINDOWS_TESTS}/zip_check.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
    ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${KALVEX_NATIVE_DIR}/kalvex-headless ${CMAKE_BINARY_DIR}/zip_check)
set_tests_properties(windows.zip PROPERTIES LABELS "windows;install" SKIP_RETURN_CODE 77 TIMEOUT 300)
