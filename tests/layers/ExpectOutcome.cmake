# ridor_expect_outcome(<label> <rc> <stderr> <expected> <failures variable>)
# One case of a checker's test: with <expected> empty the run must have
# succeeded, otherwise it must have failed with <expected> in its message
# (CMake wraps messages at 80 columns, so they are compared unwrapped). A
# case that does not behave is appended to <failures variable>.
function(ridor_expect_outcome label rc err expected failures_var)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  set(failures "${${failures_var}}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${label}: expected to pass, failed: ${err}\n")
    endif()
  else()
    string(FIND "${err}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "${label}: expected '${expected}', got rc ${rc}: ${err}\n")
    endif()
  endif()
  set(${failures_var} "${failures}" PARENT_SCOPE)
endfunction()
