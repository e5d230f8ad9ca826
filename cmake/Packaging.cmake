# Installation layout and the Debian packages.
#
#   cmake --install build --prefix ~/.local     # the programs for one user
#   make package                                # build/matrixctl_<version>_<arch>.deb and
#                                               # build/vududoro_<version>_<arch>.deb (CPack)
#
# One build makes two packages, one per install component:
#   matrixctl  the command-line program, its manual page and completion, the systemd units and
#              their examples; Qt Core, Network, SerialPort, HTTP Server and WebSockets only, so
#              a relay host without a display installs no GUI library, font or translation;
#   vududoro   the window, its desktop entry, icon, AppStream data and manual page; it depends
#              on matrixctl, Qt's platform plugins, a CJK font and Qt's translations.
# Everything installed besides the two programs lives in packaging/.

include(GNUInstallDirs)

# Build folders configured before the split cached the earlier defaults (an example.org address,
# revision 1); those are replaced by the defaults below.
if(VUDUDORO_MAINTAINER STREQUAL "VuduDoro developers <vududoro@example.org>")
    unset(VUDUDORO_MAINTAINER CACHE)
endif()
if(VUDUDORO_DEB_RELEASE STREQUAL "1")
    unset(VUDUDORO_DEB_RELEASE CACHE)
endif()
unset(VUDUDORO_SCREENSHOT_URL CACHE)

# The application id: the desktop entry's and the AppStream component's name; the window names
# the same desktop entry (src/ui/program.cpp).
set(VUDUDORO_APP_ID "com.harnoke.VuduDoro")
# The project has no public home yet: the address is in the reserved domain .invalid, which no
# mail reaches and nobody takes for a real one (packaging/README.md says what to set later).
set(VUDUDORO_MAINTAINER "VuduDoro developers <maintainers@vududoro.invalid>" CACHE STRING
    "Maintainer named in the Debian packages")
# Revision 2 split the single package of revision 1 into matrixctl and vududoro.
set(VUDUDORO_DEB_RELEASE "2" CACHE STRING "Debian revision of the packages")

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})
set(VUDUDORO_DEB_VERSION "${PROJECT_VERSION}-${VUDUDORO_DEB_RELEASE}")
# The first package revision with matrixctl in a package of its own: older vududoro packages
# hold matrixctl's files.
set(VUDUDORO_SPLIT_VERSION "4.1.2-2")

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
# What the packages ship, and nothing else: `make package` builds this target, not the tests.
add_custom_target(shipped)
add_dependencies(shipped vududoro matrixctl packaging_files)

# --- Install layout ----------------------------------------------------------------------------

# matrixctl: the program for scripts and services.
install(TARGETS matrixctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT matrixctl)
install(FILES ${_gen}/matrixctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT matrixctl)
install(FILES ${_pkg}/completion/matrixctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT matrixctl)
install(FILES ${_pkg}/examples/relay.conf ${_pkg}/examples/schedule.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/matrixctl/examples COMPONENT matrixctl)
# The units name matrixctl by its installed path, which is known only when installing (CPack
# installs with the prefix /usr, a user perhaps with ~/.local).
install(CODE "
    set(VUDUDORO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(unit vududoro-relay@.service vududoro-schedule@.service)
        configure_file(\"${_pkg}/systemd/\${unit}.in\" \"${_gen}/systemd/\${unit}\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
             FILES \"${_gen}/systemd/\${unit}\")
    endforeach()
" COMPONENT matrixctl)

# vududoro: the window and what the desktop shows of it.
install(TARGETS vududoro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vududoro)
install(FILES ${_pkg}/${VUDUDORO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT vududoro)
install(FILES ${_gen}/${VUDUDORO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT vududoro)
install(FILES ${_pkg}/icons/vududoro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT vududoro)
install(FILES ${_gen}/vududoro.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT vududoro)
install(FILES ${_gen}/vududoro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT vududoro)

# Each package has its own copyright file and changelog, as Debian wants.
foreach(component matrixctl vududoro)
    install(FILES ${_pkg}/debian/copyright ${_gen}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endforeach()

# --- Debian packages ---------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL matrixctl vududoro)
set(CPACK_PACKAGE_NAME vududoro)
set(CPACK_PACKAGE_VENDOR Harnoke)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Units are configured with the prefix at install time: install with DESTDIR so that the prefix
# is /usr rather than the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VUDUDORO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VUDUDORO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE vududoro)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Library dependencies come from each package's binary (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Maintainer scripts are installed 0755, as dpkg and lintian want them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_NAME matrixctl)
set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_RECOMMENDS "bash-completion")
# The vududoro packages before the split held matrixctl's files.
set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_REPLACES "vududoro (<< ${VUDUDORO_SPLIT_VERSION})")
set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_BREAKS "vududoro (<< ${VUDUDORO_SPLIT_VERSION})")
# systemd reads the units again after install and removal; instances are stopped and disabled
# on removal (packaging/debian/matrixctl/).
set(CPACK_DEBIAN_MATRIXCTL_PACKAGE_CONTROL_EXTRA
    ${_pkg}/debian/matrixctl/postinst ${_pkg}/debian/matrixctl/prerm
    ${_pkg}/debian/matrixctl/postrm)
# The summary line, then the extended description in lines of at most 80 characters.
set(CPACK_DEBIAN_MATRIXCTL_DESCRIPTION
"command-line control of audio/video and VGA/RGB matrix switchers
matrixctl controls matrix switchers with up to 128 inputs and 128 outputs
over a serial line or through a matrix control server on the network,
without a display. It composes and sends the switcher's commands from
scripts, reads the routing as JSON, locks and unlocks outputs, and runs
routing presets on a schedule.

matrixctl serve shares one switcher on the network: the matrix control
server (TCP port 64710) for VuduDoro and matrixctl clients, the router
control server (the Videohub protocol) for hardware button panels and router
apps, with output locks that survive a restart, and the web remote, a page
for phones and tablets behind an access code. The relay and the preset
schedule run as systemd services, one instance per serial device or preset
file; none is enabled by default.

The window is in the package vududoro.")

set(CPACK_DEBIAN_VUDUDORO_PACKAGE_NAME vududoro)
set(CPACK_DEBIAN_VUDUDORO_PACKAGE_SECTION comm)
# Besides its libraries, the window needs Qt's platform plugins, a CJK font for its Chinese
# texts, Qt's own translations, and matrixctl of the same build.
set(CPACK_DEBIAN_VUDUDORO_PACKAGE_DEPENDS
    "matrixctl (= ${VUDUDORO_DEB_VERSION}), qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_VUDUDORO_DESCRIPTION
"control program for audio/video and VGA/RGB matrix switchers
VuduDoro controls matrix switchers with up to 128 inputs and 128 outputs over
a serial line or through a matrix control server on the network. The window
composes and sends the switcher's commands, shows and changes the routing on
a panel of crosspoint buttons, locks outputs against switching, arms
crosspoints in take mode and switches them together with Take, and runs
named routing presets by hand, at a time of day or in a timed sequence. It
speaks English, Simplified Chinese and Traditional Chinese.

The window can also serve the switcher: as a matrix control server for other
copies, as a router control server (the Videohub protocol) for button panels
and router apps, and as a web remote for phones and tablets.

The command-line tool and the systemd services are in the package matrixctl.")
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
