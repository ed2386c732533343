# The line builder, word splitting, page output and assembly, the format phase.
foreach(t word_split_tests line_builder_tests page_tests format_phase_tests)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
    qor_unit_test(${t} ${t}.cpp)
    target_link_libraries(${t} PRIVATE qor_formatter qor_translator qor_errorbox)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/translator)
  endif()
endforeach()
# The line builder's actions are checked against the shipped format code
# file and the table generator's list of codes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(line_builder_tests PRIVATE
  QOR_FORMAT_CODE_FILE="${CMAKE_SOURCE_DIR}/data/QOBEMBFC.TAB"
  QOR_MAKE_ENGLISH="${CMAKE_SOURCE_DIR}/data/tools/make_english.py"
  QOR_PYTHON="${Python3_EXECUTABLE}")
if(TARGET format_phase_tests)
  target_compile_definitions(format_phase_tests PRIVATE
    QOR_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
endif()
