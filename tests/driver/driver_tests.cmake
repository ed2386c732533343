# Parameter files and command line.
qor_unit_test(driver_config_tests
  ${CMAKE_CURRENT_LIST_DIR}/parameter_files_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_tests.cpp)
target_link_libraries(driver_config_tests PRIVATE qor_driver qor_errorbox)

# The program entry and the automatic run need both phases.
if(TARGET qor_translator AND TARGET qor_formatter
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/auto_process_tests.cpp)
  qor_unit_test(driver_auto_tests ${CMAKE_CURRENT_LIST_DIR}/auto_process_tests.cpp)
  target_link_libraries(driver_auto_tests PRIVATE qor_driver qor_errorbox)
endif()
