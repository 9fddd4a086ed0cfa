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
