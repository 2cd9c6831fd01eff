# Copies each shipped database into the program folder. The data file is copied only where
# none is there (it holds the plant's data); the grid-layout and upgrade-script files hold
# only what ships with the program, so a changed shipped copy replaces them.
file(GLOB dbs "${SRC}/*.db")
foreach(f ${dbs})
  get_filename_component(n "${f}" NAME)
  set(copy FALSE)
  if(NOT EXISTS "${DST}/${n}")
    set(copy TRUE)
  elseif(n MATCHES "^TP_(gridcfg|updatecfg)")
    file(SHA256 "${f}" shipped)
    file(SHA256 "${DST}/${n}" present)
    if(NOT shipped STREQUAL present)
      set(copy TRUE)
    endif()
  endif()
  if(copy)
    # A log left behind belongs to the file it came with, not to the fresh copy.
    file(REMOVE "${DST}/${n}-wal" "${DST}/${n}-shm" "${DST}/${n}-journal")
    file(COPY "${f}" DESTINATION "${DST}")
  endif()
endforeach()
