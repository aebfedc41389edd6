# Run by CPack once it has staged the package's files: the manual pages and the changelog are
# compressed as Debian keeps them, with gzip -9n (no name and no time in the header, so that the
# same tree gives the same package). Every page is taken, whoever installs it.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/*")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${file}: ${failed}")
    endif()
  endif()
endforeach()
