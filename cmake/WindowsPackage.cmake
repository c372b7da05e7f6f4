# The Windows installer qv_Inbridge-<version>-win64.exe: CPack's NSIS
# generator with the script packaging/windows/NSIS.template.in (German texts,
# 64-bit, registers the service). Debian's makensis builds it on Linux:
#   cmake --build --preset windows --target installer_programs
#   cpack --config build/windows/CPackConfig.cmake    # into build/windows/package
# or scripts/windows-installer.

# The help file comes from the Linux build (tools/help-pdf), which the
# Windows build cannot run; cpack refuses to build the installer without it.
set(QV_HELP_PDF "" CACHE FILEPATH
  "The help file qv_Inbridge.pdf of the Linux build, for the Windows installer")
if(QV_HELP_PDF)
  install(FILES "${QV_HELP_PDF}" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qv_Inbridge.pdf)
endif()

# cpack packs what is built and does not build the tests first; the target
# installer_programs builds what the installer holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(installer_programs)
add_dependencies(installer_programs qv_Inbridge_service)
if(TARGET qv_Inbridge_config)
  add_dependencies(installer_programs qv_Inbridge_config)
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME qv_Inbridge)
set(CPACK_PACKAGE_VENDOR Haldenwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qv_Inbridge-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_INSTALL_DIRECTORY qv_Inbridge)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY qv_Inbridge)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME ">quorvane< for David von Tobit.Software Importer")
set(CPACK_NSIS_PACKAGE_NAME "qv_Inbridge ${PROJECT_VERSION}")
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The programs without their debugging information (RelWithDebInfo).
set(CPACK_STRIP_FILES ON)
# The libraries and plugins beside the configuration program too.
set(CPACK_QV_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/StripLibraries.cmake)
# Warnings of makensis are errors too. The script is UTF-8 with a byte-order
# mark, which makensis needs to read its German texts as UTF-8.
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -WX)
# The script of our own (CPack's needs plugins that NSIS has only for 32-bit
# installers).
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)

# Read by the script; the sample configuration is copied only into a folder
# that has no Config.xml yet, so it is not part of the installed tree.
set(CPACK_QV_SAMPLE_CONFIG ${PROJECT_SOURCE_DIR}/packaging/Config.xml)
set(CPACK_QV_HELP_PDF "${QV_HELP_PDF}")
if(TARGET qv_Inbridge_config)
  set(CPACK_QV_CONFIG_PROGRAM qv_Inbridge_config.exe)
else()
  set(CPACK_QV_CONFIG_PROGRAM "")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/CPackChecks.cmake)

include(CPack)
