# Read by cpack before it builds the installer: the help file must be there,
# since the Windows build cannot make it.
if(NOT CPACK_QV_HELP_PDF OR NOT EXISTS "${CPACK_QV_HELP_PDF}")
  message(FATAL_ERROR
    "Das Installationsprogramm braucht die Hilfe qv_Inbridge.pdf aus dem Linux-Build "
    "(build/bin/qv_Inbridge.pdf): cmake --preset windows -DQV_HELP_PDF=<Pfad> "
    "(QV_HELP_PDF ist '${CPACK_QV_HELP_PDF}')")
endif()
