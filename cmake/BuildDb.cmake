# cmake -DSQLITE3=... -DOUT=... -DSCRIPT=... -DEXTRA_DIR=... -P BuildDb.cmake
# Builds into a temporary file and renames it, so a failed script never leaves a half-built file.
set(tmp "${OUT}.building")
file(REMOVE "${tmp}" "${tmp}-journal" "${tmp}-wal" "${tmp}-shm")
set(scripts "${SCRIPT}")
if(EXISTS "${EXTRA_DIR}")
  file(GLOB extra "${EXTRA_DIR}/*.sql")
  list(SORT extra)
  list(APPEND scripts ${extra})
endif()
foreach(s ${scripts})
  execute_process(COMMAND "${SQLITE3}" -bail "${tmp}" INPUT_FILE "${s}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "${s}: ${err}")
  endif()
endforeach()
# Shipped in the journal mode every connection of the program sets, so opening a file never
# rewrites its header (the program folder's copies of the shipped files stay comparable).
execute_process(COMMAND "${SQLITE3}" -bail "${tmp}" "pragma journal_mode=delete;"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "${OUT}: ${err}")
endif()
file(REMOVE "${OUT}" "${OUT}-wal" "${OUT}-shm")
file(RENAME "${tmp}" "${OUT}")
