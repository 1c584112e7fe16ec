# Installation and the Debian package. `cmake --install` puts the program, its manual page, shell
# completion, desktop entry, AppStream metadata, icon and help pages under the prefix;
# `cpack -G DEB` in the build tree makes lorvane_<version>_<arch>.deb of the same files for /usr.
include(GNUInstallDirs)

set(lorvane_pkg ${CMAKE_BINARY_DIR}/packaging)
set(lorvane_appid com.kestrova.Lorvane)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${lorvane_appid}.metainfo.xml.in
               ${lorvane_pkg}/${lorvane_appid}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${lorvane_pkg}/changelog @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp so that two builds
# of the same tree give the same package.
set(lorvane_gzipped)
foreach(pair "${PROJECT_SOURCE_DIR}/docs/Lorvane.1|Lorvane.1.gz" "${lorvane_pkg}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT ${lorvane_pkg}/${out}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${in} ${lorvane_pkg}/${out}
    DEPENDS ${in} VERBATIM)
  list(APPEND lorvane_gzipped ${lorvane_pkg}/${out})
endforeach()
add_custom_target(lorvane_install_files ALL DEPENDS ${lorvane_gzipped})

install(TARGETS Lorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${lorvane_pkg}/Lorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/lorvane.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME Lorvane)
install(FILES packaging/${lorvane_appid}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lorvane_pkg}/${lorvane_appid}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/lorvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The windows look for their help pages in ../share/lorvane/help beside the program.
install(DIRECTORY docs/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lorvane/help)
install(FILES packaging/copyright ${lorvane_pkg}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lorvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvane)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Kestrova <lorvane@kestrova.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loader of XML records into PostgreSQL tables")
# The synopsis is the summary; cpack puts it in front of this text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lorvane reads records out of XML files and loads them into PostgreSQL tables,
appending, replacing, updating or upserting rows. A wizard builds each import
as a session file that also runs without a window from the command line, a
shell script or cron. The workbench shows the database's tables and runs SQL.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the program links (Qt, QScintilla, libpq, libssh, libcurl) are found by
# dpkg-shlibdeps; Qt's platform plugins are loaded at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
