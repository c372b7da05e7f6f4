# What the configuration program needs beside it on Windows: the Qt libraries
# (shared, LGPL), MinGW's thread library they import, the platform and style
# plugins, Qt's German catalogue and a qt.conf that points Qt at them.
#   qv_copy_qt_runtime(<target> <folder> [TEST])
#     copies them into <folder> before <target> is linked; TEST adds Qt Test
#     and the offscreen platform of the GUI tests.
# The installation gets the same files (install rules below).

set(QV_QT_DLLS $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  CACHE INTERNAL "The Qt libraries the configuration program loads")
find_file(QV_WINPTHREAD_DLL libwinpthread-1.dll
  PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Debian's catalogue of the same Qt version as the Linux build's
# (qt6-translations-l10n, installed by scripts/setup).
find_file(QV_QTBASE_DE_QM qtbase_de.qm
  PATHS /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QV_QT_CONF ${PROJECT_SOURCE_DIR}/packaging/windows/qt.conf CACHE INTERNAL
  "Qt's folders relative to the configuration program")

function(qv_copy_qt_runtime target folder)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(platforms $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
  set(libraries ${QV_QT_DLLS})
  if(ARG_TEST)
    list(APPEND platforms $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>)
    list(APPEND libraries $<TARGET_FILE:Qt6::Test>)
  endif()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E make_directory
      ${folder}/platforms ${folder}/styles ${folder}/translations
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${libraries} ${QV_WINPTHREAD_DLL}
      ${QV_QT_CONF} ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${platforms} ${folder}/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${folder}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_QTBASE_DE_QM} ${folder}/translations
    VERBATIM)
endfunction()

install(FILES ${QV_QT_DLLS} ${QV_WINPTHREAD_DLL} ${QV_QT_CONF}
  DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
  DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
  DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
install(FILES ${QV_QTBASE_DE_QM} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)
