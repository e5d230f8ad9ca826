# Installation layout and the Debian package.
#
#   cmake --install build --prefix ~/.local     # the program for one user
#   make package                                # build/vududoro_<version>_<arch>.deb (CPack)
#
# Everything installed besides the two programs lives in packaging/: the desktop entry, the
# icon, the AppStream data, the manual pages, the bash completion, the systemd units and the
# Debian copyright and changelog.

include(GNUInstallDirs)

# The application id: the desktop entry's and the AppStream component's name; the window names
# the same desktop entry (src/ui/program.cpp).
set(VUDUDORO_APP_ID "com.harnoke.VuduDoro")
set(VUDUDORO_SCREENSHOT_URL "https://example.org/vududoro/screenshots" CACHE STRING
    "Web folder that holds the pictures of docs/screenshots, named in the AppStream data")
set(VUDUDORO_MAINTAINER "VuduDoro developers <vududoro@example.org>" CACHE STRING
    "Maintainer named in the Debian package")
set(VUDUDORO_DEB_RELEASE "1" CACHE STRING "Debian revision of the package")

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})
set(VUDUDORO_DEB_VERSION "${PROJECT_VERSION}-${VUDUDORO_DEB_RELEASE}")

# --- Files generated at build time -------------------------------------------------------------

# The 256 px icon is rendered from the committed SVG by a small tool of our own.
add_executable(svgtopng ${PROJECT_SOURCE_DIR}/tools/icon/svgtopng.cpp)
target_link_libraries(svgtopng PRIVATE Qt6::Gui vududoro_warnings)
add_custom_command(
    OUTPUT ${_gen}/vududoro.png
    COMMAND svgtopng ${_pkg}/icons/vududoro.svg ${_gen}/vududoro.png 256
    DEPENDS svgtopng ${_pkg}/icons/vududoro.svg
    COMMENT "Rendering the 256 px icon")

configure_file(${_pkg}/${VUDUDORO_APP_ID}.metainfo.xml.in
               ${_gen}/${VUDUDORO_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg}/debian/changelog.in ${_gen}/changelog.Debian @ONLY)

# Manual pages and the changelog are compressed without a time stamp, as Debian wants them.
set(_compressed)
foreach(page vududoro matrixctl)
    configure_file(${_pkg}/man/${page}.1.in ${_gen}/${page}.1 @ONLY)
    list(APPEND _compressed ${page}.1)
endforeach()
list(APPEND _compressed changelog.Debian)
set(_compressed_outputs)
foreach(name ${_compressed})
    add_custom_command(
        OUTPUT ${_gen}/${name}.gz
        COMMAND gzip -9 -n -c ${_gen}/${name} > ${_gen}/${name}.gz
        DEPENDS ${_gen}/${name})
    list(APPEND _compressed_outputs ${_gen}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${_gen}/vududoro.png ${_compressed_outputs})

# --- Install layout ----------------------------------------------------------------------------

install(TARGETS vududoro matrixctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg}/${VUDUDORO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_gen}/${VUDUDORO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg}/icons/vududoro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_gen}/vududoro.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${_gen}/vududoro.1.gz ${_gen}/matrixctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/completion/matrixctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${_pkg}/debian/copyright ${_gen}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vududoro)
install(FILES ${_pkg}/examples/relay.conf ${_pkg}/examples/schedule.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vududoro/examples)

# The units name matrixctl by its installed path, which is known only when installing (CPack
# installs with the prefix /usr, a user perhaps with ~/.local).
install(CODE "
    set(VUDUDORO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(unit vududoro-relay@.service vududoro-schedule@.service)
        configure_file(\"${_pkg}/systemd/\${unit}.in\" \"${_gen}/systemd/\${unit}\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
             FILES \"${_gen}/systemd/\${unit}\")
    endforeach()
")

# --- Debian package ----------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vududoro)
set(CPACK_PACKAGE_VENDOR Harnoke)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary line, then the extended description in lines of at most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"control program for audio/video and VGA/RGB matrix switchers
VuduDoro controls matrix switchers with up to 128 inputs and 128 outputs over
a serial line or through a matrix control server on the network. The window
composes and sends the switcher's commands, shows and changes the routing on
a panel of crosspoint buttons and runs named routing presets by hand, at a
time of day or in a timed sequence. It speaks English, Simplified Chinese and
Traditional Chinese.

The command-line tool matrixctl sends the same commands from scripts, reads
the routing as JSON, and runs the relay server and the preset schedule as
systemd services.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Units are configured with the prefix at install time: install with DESTDIR so that the prefix
# is /usr rather than the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VUDUDORO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VUDUDORO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries (dpkg-shlibdeps); the window also needs Qt's
# platform plugins, a CJK font for its Chinese texts and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# --- Checks of the package (ctest label "package", part of make test) -------------------------

add_test(NAME package/deb
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-package.sh
                 ${PROJECT_BINARY_DIR} ${VUDUDORO_APP_ID} ${PROJECT_VERSION})
add_test(NAME package/completion
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/check-completion.sh
                 ${_pkg}/completion/matrixctl $<TARGET_FILE_DIR:matrixctl>)
set_tests_properties(package/deb package/completion PROPERTIES LABELS package TIMEOUT 600)
set_tests_properties(package/completion PROPERTIES
    ENVIRONMENT "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/tests/home/completion/config")
