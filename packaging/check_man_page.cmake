# cmake -DPAGE=man/x.1 -P check_man_page.cmake: the page renders without a
# warning from man or groff (as lintian runs it) and has the sections every
# page of ours must have.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 MANROFFSEQ=
          man --warnings -E UTF-8 -l -Tutf8 -Z ${PAGE}
  OUTPUT_VARIABLE rendered
  ERROR_VARIABLE warnings
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: man says (${result}):\n${warnings}")
endif()
if(rendered STREQUAL "")
  message(FATAL_ERROR "${PAGE}: renders as nothing")
endif()

file(READ ${PAGE} source)
foreach(section NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES
                "SEE ALSO")
  string(REGEX MATCH "\n\\.SH \"?${section}\"?\n" found "${source}")
  if(NOT found)
    message(FATAL_ERROR "${PAGE}: no section ${section}")
  endif()
endforeach()
