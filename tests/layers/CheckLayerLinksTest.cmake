# Proves the configure-time link check of cmake/LinkRules.cmake: each case
# configures the three-layer project in linkfixture/ with one fault (or none)
# and expects the check's message (or a clean configure).
#
#   cmake -DRIDOR_CMAKE_DIR=<cmake/> -DGENERATOR=<generator> -DWORK=<scratch folder> -P CheckLayerLinksTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectOutcome.cmake)

# case | the check's expected failure ("" = configures)
set(cases
  "none|"
  "through|"
  "upward|ridor_platform (src/platform) links ridor_shell (src/shell): the layer table (cmake/Layers.cmake) does not let platform use shell"
  "stranger|src/devices defines ridor_extra, which the layer table"
  "missing|src/devices does not define ridor_devices"
  "unlisted|ridor_devices links ridor_somewhere, which is not in the layer table"
)
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 1)
    list(GET fields 1 expected)
  endif()
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/linkfixture -B ${WORK}/${name} -G ${GENERATOR}
                          -DCASE=${name} -DRIDOR_CMAKE_DIR=${RIDOR_CMAKE_DIR}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  ridor_expect_outcome(${name} "${rc}" "${err}" "${expected}" failures)
endforeach()
if(failures)
  message(FATAL_ERROR "link check cases failed:\n${failures}")
endif()
