# UTF-8 source text and Unicode braille, kept in a library of their own so
# that the translate phase, the pipe-friendly translator and brlproof can
# each take them.
add_library(qor_utf8 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/utf8_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unicode_braille.cpp)
target_include_directories(qor_utf8 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qor_utf8 PUBLIC qor_platform)
