# Builds the three shipped database files from their SQL scripts into build/shipped/ and
# copies what ships beside the executable into the program folder. A database file already in
# the program folder is never replaced by a build: it holds the plant's data.
find_program(SQLITE3_CLI sqlite3 REQUIRED)

set(SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
file(MAKE_DIRECTORY ${SHIPPED_DIR})
set(APP_DB_FILES)
foreach(pair "datacfg;TP_datacfg12.1.db" "gridcfg;TP_gridcfg12.1.db" "updatecfg;TP_updatecfg12.1.db")
  list(GET pair 0 script)
  list(GET pair 1 dbname)
  file(GLOB extra_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/${script}.d/*.sql)
  add_custom_command(
    OUTPUT ${SHIPPED_DIR}/${dbname}
    COMMAND ${CMAKE_COMMAND} -DSQLITE3=${SQLITE3_CLI} -DOUT=${SHIPPED_DIR}/${dbname}
            -DSCRIPT=${CMAKE_SOURCE_DIR}/data/${script}.sql
            -DEXTRA_DIR=${CMAKE_SOURCE_DIR}/data/${script}.d
            -P ${CMAKE_SOURCE_DIR}/cmake/BuildDb.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${script}.sql ${extra_scripts} ${CMAKE_SOURCE_DIR}/cmake/BuildDb.cmake
    COMMENT "Building ${dbname}")
  list(APPEND APP_DB_FILES ${SHIPPED_DIR}/${dbname})
endforeach()

# Seeds the program folder with the shipped databases where it has none yet. Runs on every
# build (it only checks for the files), so deleting build/app/*.db starts afresh.
add_custom_target(app_db_seed
  COMMAND ${CMAKE_COMMAND} -DSRC=${SHIPPED_DIR} -DDST=${APP_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/SeedAppDb.cmake
  DEPENDS ${APP_DB_FILES} ${CMAKE_SOURCE_DIR}/cmake/SeedAppDb.cmake
  VERBATIM)

# Folders shipped as they are (templates, navigation page, manual, ...).
set(APP_COPY_STAMP ${CMAKE_BINARY_DIR}/app_files.stamp)
file(GLOB_RECURSE APP_SHIPPED CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/app/*)
add_custom_command(
  OUTPUT ${APP_COPY_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/data/app -DDST=${APP_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/CopyAppFiles.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${APP_COPY_STAMP}
  DEPENDS ${APP_SHIPPED} ${CMAKE_SOURCE_DIR}/cmake/CopyAppFiles.cmake
  COMMENT "Copying shipped program files")

add_custom_target(app_data ALL DEPENDS ${APP_DB_FILES} ${APP_COPY_STAMP})
add_dependencies(app_data app_db_seed)

# The shipped main file's tables and columns, compiled into the program (restore checks).
set(SCHEMA_INC_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${SCHEMA_INC_DIR})
add_custom_command(
  OUTPUT ${SCHEMA_INC_DIR}/shipped_schema.inc
  COMMAND ${CMAKE_COMMAND} -DSQLITE3=${SQLITE3_CLI} -DDB=${SHIPPED_DIR}/TP_datacfg12.1.db
          -DOUT=${SCHEMA_INC_DIR}/shipped_schema.inc -P ${CMAKE_SOURCE_DIR}/cmake/ShippedSchema.cmake
  DEPENDS ${SHIPPED_DIR}/TP_datacfg12.1.db ${CMAKE_SOURCE_DIR}/cmake/ShippedSchema.cmake
  COMMENT "Listing the shipped schema")
target_sources(kmx PRIVATE ${SCHEMA_INC_DIR}/shipped_schema.inc)
target_include_directories(kmx PRIVATE ${SCHEMA_INC_DIR})

# The scripts of the sums kept beside the bills, compiled into the program: a data file made
# before them gets them when it is opened or repaired.
set(KEPT_SUMS_SCRIPTS ${CMAKE_SOURCE_DIR}/data/datacfg.d/70-project-stretches.sql
                      ${CMAKE_SOURCE_DIR}/data/datacfg.d/72-stock-months.sql)
add_custom_command(
  OUTPUT ${SCHEMA_INC_DIR}/kept_sums.inc
  COMMAND ${CMAKE_COMMAND} -DSTRETCHES=${CMAKE_SOURCE_DIR}/data/datacfg.d/70-project-stretches.sql
          -DMONTHS=${CMAKE_SOURCE_DIR}/data/datacfg.d/72-stock-months.sql
          -DOUT=${SCHEMA_INC_DIR}/kept_sums.inc -P ${CMAKE_SOURCE_DIR}/cmake/EmbedKeptSums.cmake
  DEPENDS ${KEPT_SUMS_SCRIPTS} ${CMAKE_SOURCE_DIR}/cmake/EmbedKeptSums.cmake
  COMMENT "Embedding the kept sums' scripts")
target_sources(kmx PRIVATE ${SCHEMA_INC_DIR}/kept_sums.inc)
