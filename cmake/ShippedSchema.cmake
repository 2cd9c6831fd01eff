# cmake -DSQLITE3=... -DDB=... -DOUT=... -P ShippedSchema.cmake
# Writes the tables and columns of the shipped main data file as a C++ string literal, one
# "table|column,column,..." line per table, so the program can tell its own data files from
# others.
execute_process(
  COMMAND "${SQLITE3}" -readonly "${DB}"
          "select m.name||'|'||group_concat(p.name,',') from sqlite_master m join pragma_table_info(m.name) p where m.type='table' and m.name not like 'sqlite\\_%' escape '\\' group by m.name order by m.name;"
  OUTPUT_VARIABLE lines RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR lines STREQUAL "")
  message(FATAL_ERROR "${DB}: ${err}")
endif()
set(content "R\"SCHEMA(\n${lines})SCHEMA\"\n")
file(WRITE "${OUT}" "${content}")
