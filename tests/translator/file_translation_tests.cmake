# Acronym preprocessing, file translation and the translate phase.
foreach(t acronym_tests file_translation_tests translate_phase_tests)
  qor_unit_test(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
  target_link_libraries(${t} PRIVATE qor_translator qor_tables qor_console qor_errorbox)
endforeach()
