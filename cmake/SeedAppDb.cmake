# Copies each shipped database into the program folder unless a file of that name is there.
file(GLOB dbs "${SRC}/*.db")
foreach(f ${dbs})
  get_filename_component(n "${f}" NAME)
  if(NOT EXISTS "${DST}/${n}")
    file(COPY "${f}" DESTINATION "${DST}")
  endif()
endforeach()
