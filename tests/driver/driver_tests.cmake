# Parameter files and command line.
qor_unit_test(driver_config_tests
  ${CMAKE_CURRENT_LIST_DIR}/parameter_files_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_tests.cpp)
target_link_libraries(driver_config_tests PRIVATE qor_driver qor_errorbox)

# The automatic run, against stand-ins for the two phases (their headers
# only), so each step's failure can be chosen.
if(TARGET qor_translator AND TARGET qor_formatter)
  qor_unit_test(driver_auto_tests
    ${CMAKE_CURRENT_LIST_DIR}/auto_process_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/phase_fakes.cpp
    ${QOR_DRIVER_DIR}/auto_process.cpp
    ${QOR_DRIVER_DIR}/command_line.cpp
    ${QOR_DRIVER_DIR}/parameter_files.cpp)
  target_include_directories(driver_auto_tests PRIVATE
    $<TARGET_PROPERTY:qor_translator,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:qor_formatter,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(driver_auto_tests PRIVATE qor_errorbox qor_console)
  if(TARGET qor_import_hook)
    target_link_libraries(driver_auto_tests PRIVATE qor_import_hook)
  endif()
endif()
