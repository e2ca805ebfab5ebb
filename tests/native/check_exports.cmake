# Compares the dynamic symbols that LIBRARY defines with the C functions listed in EXPECTED;
# C++ symbols are allowed only when they name qcore or qfilesys (unoptimised builds also
# export standard templates instantiated on qcore types, which the version script lets through).
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${LIBRARY}
  OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${output}")
set(actual "")
foreach(symbol ${symbols})
  if(symbol MATCHES "^_Z.*(5qcore|8qfilesys)")
    continue()
  endif()
  list(APPEND actual ${symbol})
endforeach()

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  message(FATAL_ERROR "exports differ\n  not expected: ${extra}\n  missing: ${missing}")
endif()
