# File translation, acronym preprocessing and the translate phase.
target_sources(qor_translator PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acronyms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_translation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translate_phase.cpp)
# The phase reads the configuration records and reports through the console.
target_link_libraries(qor_translator PUBLIC qor_console qor_tables qor_platform)
# A UTF-8 source is brought into the table's character set as it is read.
target_link_libraries(qor_translator PUBLIC qor_utf8)
