# Run when installing (shell/CMakeLists.txt hands it the folders): makes the desktop entry
# for this installation's prefix and installs it.
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${LINTROPE_${kind}}")
    set(CMAKE_INSTALL_FULL_${kind} "${LINTROPE_${kind}}")
  else()
    set(CMAKE_INSTALL_FULL_${kind} "${CMAKE_INSTALL_PREFIX}/${LINTROPE_${kind}}")
  endif()
endforeach()
set(LINTROPE_HELP_DIR "${CMAKE_INSTALL_FULL_DATADIR}/lintrope")
configure_file("${LINTROPE_DESKTOP_IN}" "${LINTROPE_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_DATADIR}/applications" TYPE FILE
  FILES "${LINTROPE_DESKTOP_OUT}" RENAME lintrope.desktop)
