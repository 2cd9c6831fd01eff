# Copies each shipped database into the program folder unless a file of that name is there.
file(GLOB dbs "${SRC}/*.db")
foreach(f ${dbs})
  get_filename_component(n "${f}" NAME)
  if(NOT EXISTS "${DST}/${n}")
    # A log left behind by a deleted file belongs to that file, not to the fresh copy.
    file(REMOVE "${DST}/${n}-wal" "${DST}/${n}-shm" "${DST}/${n}-journal")
    file(COPY "${f}" DESTINATION "${DST}")
  endif()
endforeach()
