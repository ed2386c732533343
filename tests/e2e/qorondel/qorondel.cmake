# QORONDEL run as a user runs it: one test per case folder.
if(TARGET qor_translator AND TARGET qor_formatter AND TARGET tablecomp)
  set(_qorondel_e2e ${CMAKE_CURRENT_LIST_DIR})
  file(GLOB _cases LIST_DIRECTORIES true ${_qorondel_e2e}/cases/*)
  foreach(_case ${_cases})
    if(IS_DIRECTORY ${_case})
      get_filename_component(_name ${_case} NAME)
      add_test(NAME e2e.qorondel.${_name}
               COMMAND ${_qorondel_e2e}/run_case.sh $<TARGET_FILE:QORONDEL>
                       $<TARGET_FILE:tablecomp> ${_case} ${_qorondel_e2e}/fixtures)
      set_tests_properties(e2e.qorondel.${_name} PROPERTIES TIMEOUT 60)
    endif()
  endforeach()
endif()
