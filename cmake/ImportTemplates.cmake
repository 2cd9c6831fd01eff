# The four import templates of the program folder's "Template", written at build time from the
# import wizard's own field lists, so a template always maps all of its kind's rows.
add_executable(gen_import_templates ${CMAKE_SOURCE_DIR}/tools/gen_import_templates/gen_import_templates.cpp)
target_link_libraries(gen_import_templates PRIVATE kmx)
set(IMPORT_TEMPLATES)
foreach(name "产品资料导入模板.xls" "工程资料导入模板.xls" "厂商资料导入模板.xls" "送货单资料导入模板1-1.xls")
  list(APPEND IMPORT_TEMPLATES ${APP_DIR}/Template/${name})
endforeach()
add_custom_command(
  OUTPUT ${IMPORT_TEMPLATES}
  COMMAND gen_import_templates ${APP_DIR}/Template
  DEPENDS gen_import_templates
  COMMENT "Writing the import templates")
add_custom_target(import_templates ALL DEPENDS ${IMPORT_TEMPLATES})
add_dependencies(kmx121 import_templates)
