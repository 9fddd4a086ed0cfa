# Tests of the WebAssembly build, run by `ctest --preset web` after the native
# ci-release build (whose kalvex-headless, trig_digest and coord_digest they compare with).
# A test whose tool is missing ends with status 77 and says which: ctest
# reports it as skipped.
find_program(KALVEX_NODE NAMES node nodejs REQUIRED)
# Debian's python3, where python3-selenium lives (not a user's own python).
find_program(KALVEX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KALVEX_PYTHON)
  find_program(KALVEX_PYTHON python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
endif()
set(KALVEX_WEB_TESTS ${CMAKE_SOURCE_DIR}/tests/web)

add_test(NAME web.determinism
  COMMAND ${KALVEX_PYTHON} ${KALVEX_WEB_TESTS}/determinism.py
    ${KALVEX_NATIVE_DIR}/kalvex-headless $<TARGET_FILE:kalvex-headless> ${KALVEX_NODE})
add_test(NAME web.trig
  COMMAND bash ${KALVEX_WEB_TESTS}/trig.sh ${KALVEX_NATIVE_DIR}/trig_digest $<TARGET_FILE:trig_digest> ${KALVEX_NODE})
add_test(NAME web.coords
  COMMAND bash ${KALVEX_WEB_TESTS}/coords.sh ${KALVEX_NATIVE_DIR}/coord_digest $<TARGET_FILE:coord_digest> ${KALVEX_NODE})
add_test(NAME web.page
  COMMAND ${KALVEX_PYTHON} ${KALVEX_WEB_TESTS}/page_test.py
    ${CMAKE_BINARY_DIR}/site $<TARGET_FILE:kalvex-headless> ${KALVEX_NODE})
set_tests_properties(web.determinism web.trig web.coords web.page PROPERTIES LABELS web SKIP_RETURN_CODE 77 TIMEOUT 300)
