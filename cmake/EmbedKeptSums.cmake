# cmake -DSTRETCHES=... -DMONTHS=... -DOUT=... -P EmbedKeptSums.cmake
# Writes the scripts of the sums kept beside the bills (without their own BEGIN and COMMIT) as
# C++ initialisers {"table", R"SQL(script)SQL"}, so the program builds them into a data file
# made before them, inside a transaction of its own.
set(content "")
foreach(pair "ss_projectstretches;${STRETCHES}" "ss_stockmonths;${MONTHS}")
  list(GET pair 0 table)
  list(GET pair 1 script)
  file(READ "${script}" sql)
  string(REGEX REPLACE "(^|\n)(BEGIN|COMMIT);[ \t]*" "\\1" sql "${sql}")
  string(APPEND content "{\"${table}\", R\"SQL(${sql})SQL\"},\n")
endforeach()
file(WRITE "${OUT}" "${content}")
