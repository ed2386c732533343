# Parameter files, command line, program entry and the automatic run.
add_library(qor_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/parameter_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
target_link_libraries(qor_driver PUBLIC qor_console)
target_include_directories(qor_driver PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# The automatic run calls both phases, whose folders are configured after
# this one: decide at the end of the top directory, once they are known.
function(qor_driver_add_program)
  if(TARGET qor_translator AND TARGET qor_formatter)
    target_sources(qor_driver PRIVATE ${QOR_DRIVER_DIR}/auto_process.cpp)
    target_link_libraries(qor_driver PUBLIC qor_translator qor_formatter qor_tables qor_console)
    add_executable(QORONDEL ${QOR_DRIVER_DIR}/main.cpp $<TARGET_OBJECTS:qor_errorbox>)
    target_link_libraries(QORONDEL PRIVATE qor_driver qor_translator qor_formatter qor_tables
                          qor_console)
  endif()
endfunction()
set(QOR_DRIVER_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qor_driver_add_program)
