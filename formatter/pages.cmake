# Word splitting, the line builder, page output, page assembly and the
# format phase.
target_sources(qor_formatter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/word_split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_warning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_assembly.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_phase.cpp)
# The shared grade lives in the translation engine.
target_include_directories(qor_formatter PRIVATE ${CMAKE_SOURCE_DIR}/translator)
