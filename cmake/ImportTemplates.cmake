# The four import templates of the program folder's "Template", written at build time from the
# import wizard's own field lists, so a template always maps all of its kind's rows.
add_executable(gen_import_templates ${CMAKE_SOURCE_DIR}/tools/gen_import_templates/gen_import_templates.cpp)
target_link_libraries(gen_import_templates PRIVATE kmx)
set(IMPORT_TEMPLATES_STAMP ${CMAKE_BINARY_DIR}/import_templates.stamp)
add_custom_command(
  OUTPUT ${IMPORT_TEMPLATES_STAMP}
  COMMAND gen_import_templates ${APP_DIR}/Template
  COMMAND ${CMAKE_COMMAND} -E touch ${IMPORT_TEMPLATES_STAMP}
  DEPENDS gen_import_templates
  COMMENT "Writing the import templates")
add_custom_target(import_templates ALL DEPENDS ${IMPORT_TEMPLATES_STAMP})
add_dependencies(kmx121 import_templates)
