# Runs at install time, when the final prefix is known: the menu entry starts the program by
# its installed path, so it works even where that folder is not on PATH.
if(IS_ABSOLUTE "${KAVRIK_BINDIR}")
  set(program "${KAVRIK_BINDIR}/kavrik")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KAVRIK_BINDIR}/kavrik")
endif()
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A line break in the install path cannot stand in a menu entry: ${program}")
endif()

# An Exec argument with a reserved character is quoted, and inside the quotes ", `, $ and \
# are escaped; a % is doubled so it starts no field code; then backslashes get the escape of
# every string value.
set(exec "${program}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" KAVRIK_DESKTOP_EXEC "${exec}")

# Written beside the build and removed at once, so an install run by another user leaves
# nothing behind that the build's owner could not overwrite.
string(RANDOM LENGTH 8 scratch_name)
set(scratch "${KAVRIK_SCRATCH_FOLDER}/desktop-entry-${scratch_name}")
configure_file("${KAVRIK_DESKTOP_TEMPLATE}" "${scratch}/kavrik.desktop" @ONLY)
if(IS_ABSOLUTE "${KAVRIK_APPLICATIONS_DIR}")
  set(destination "${KAVRIK_APPLICATIONS_DIR}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${KAVRIK_APPLICATIONS_DIR}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${scratch}/kavrik.desktop")
file(REMOVE_RECURSE "${scratch}")
