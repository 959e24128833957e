# Run by CPack on the package's files before it packs them: the manual
# page compressed as Debian installs manual pages (gzip -9n, no name or
# time stamp in it, so the package is the same for the same tree).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/zirk.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
