# Runs at install time. Adds to the install manifest, marked by a trailing slash, every folder
# this install creates on the way to its destinations, so uninstall can remove them once they
# are empty. Folders a previous install into the same place created stay on that list. Like the
# files, they are listed without DESTDIR.
if(CMAKE_INSTALL_COMPONENT)
  set(kavrik_manifest "${KAVRIK_MANIFEST_FOLDER}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(kavrik_manifest "${KAVRIK_MANIFEST_FOLDER}/install_manifest.txt")
endif()

set(kavrik_chain)
set(kavrik_created)
foreach(folder ${KAVRIK_INSTALL_FOLDERS})
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE)
  while(NOT folder STREQUAL "/")
    list(APPEND kavrik_chain "${folder}/")
    if(NOT EXISTS "$ENV{DESTDIR}${folder}")
      list(APPEND kavrik_created "${folder}/")
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

if(EXISTS "${kavrik_manifest}")
  file(STRINGS "${kavrik_manifest}" kavrik_previous REGEX "/$")
  foreach(folder ${kavrik_previous})
    list(FIND kavrik_chain "${folder}" kavrik_index)
    if(kavrik_index GREATER -1 AND IS_DIRECTORY "$ENV{DESTDIR}${folder}")
      list(APPEND kavrik_created "${folder}")
    endif()
  endforeach()
endif()

list(REMOVE_DUPLICATES kavrik_created)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${kavrik_created})
