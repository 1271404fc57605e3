# The modem-line stand-in that ser2net and Wine are started with. It is
# loaded into programs that carry no sanitizer runtime, so it is built
# without one.
if(NOT TARGET zorvalt_pty_modem_lines)
  add_library(zorvalt_pty_modem_lines MODULE ${CMAKE_CURRENT_LIST_DIR}/PtyModemLines.cpp)
  set_target_properties(zorvalt_pty_modem_lines PROPERTIES
    AUTOMOC OFF
    COMPILE_OPTIONS "-Wall;-Wextra;-Wpedantic"
    LINK_OPTIONS "")
  target_link_libraries(zorvalt_pty_modem_lines PRIVATE ${CMAKE_DL_LIBS})
endif()
