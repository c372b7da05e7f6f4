# Run by cpack after it installed the files into its staging folder: Qt's
# libraries, MinGW's thread library and the plugins come with their symbols,
# which CPACK_STRIP_FILES does not remove (it strips only the programs). The
# installer holds them stripped, as the programs.
file(GLOB_RECURSE libraries "${CPACK_TEMPORARY_DIRECTORY}/*.dll")
foreach(library IN LISTS libraries)
  execute_process(COMMAND "${CPACK_QV_STRIP}" "${library}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CPACK_QV_STRIP} schlug für ${library} fehl: ${error}")
  endif()
endforeach()
