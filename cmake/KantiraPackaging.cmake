# Install rules and the two Debian packages (CPack's DEB generator):
#   kantira         the client, its data (templates, dictionaries), desktop
#                   entry and icon, /etc/kantira/kantira.ini
#   kantira-server  the register server, its systemd service, the daily
#                   backup timer and /etc/default/kantira-server
# scripts/package builds them. The installed client finds its files by its
# own place (<prefix>/bin beside <prefix>/share/kantira), so the same build
# runs from build/bin and from /usr/bin.
include(GNUInstallDirs)

set(KANTIRA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KANTIRA_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(KANTIRA_FULL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(KANTIRA_FULL_LIBEXECDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR})
# Debian 12 keeps the units of packages in /lib/systemd/system; any other
# prefix keeps them under itself, so an install by hand never writes there.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KANTIRA_SYSTEMD_UNIT_DIR /lib/systemd/system)
else()
  set(KANTIRA_SYSTEMD_UNIT_DIR lib/systemd/system)
endif()
set(KANTIRA_PACKAGE_MAINTAINER "Kantira developers <kantira@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

foreach(f server/kantira-server.service server/kantira-server-backup.service
          server/kantira-server-backup server/postinst)
  configure_file(${KANTIRA_PACKAGING_DIR}/${f}.in ${KANTIRA_PACKAGING_OUT}/${f} @ONLY)
endforeach()
configure_file(${KANTIRA_PACKAGING_DIR}/changelog ${KANTIRA_PACKAGING_OUT}/changelog.Debian @ONLY)
configure_file(${KANTIRA_PACKAGING_DIR}/client/kantira.1 ${KANTIRA_PACKAGING_OUT}/kantira.1 @ONLY)
configure_file(${KANTIRA_PACKAGING_DIR}/client/kantira-export.1 ${KANTIRA_PACKAGING_OUT}/kantira-export.1 @ONLY)
configure_file(${KANTIRA_PACKAGING_DIR}/server/kantira-server.1 ${KANTIRA_PACKAGING_OUT}/kantira-server.1 @ONLY)
# Debian wants the changelog and manual pages compressed without a time
# stamp (gzip -n).
foreach(f changelog.Debian kantira.1 kantira-export.1 kantira-server.1)
  execute_process(
    COMMAND gzip -9nf ${KANTIRA_PACKAGING_OUT}/${f}
    RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${f}")
  endif()
endforeach()
# Maintainer scripts and conffiles must be exactly 0755 and 0644.
foreach(component client server)
  foreach(script postinst prerm postrm conffiles)
    if(EXISTS ${KANTIRA_PACKAGING_OUT}/${component}/${script})
      set(src ${KANTIRA_PACKAGING_OUT}/${component}/${script})
    elseif(EXISTS ${KANTIRA_PACKAGING_DIR}/${component}/${script})
      set(src ${KANTIRA_PACKAGING_DIR}/${component}/${script})
    else()
      continue()
    endif()
    if(script STREQUAL "conffiles")
      set(perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    else()
      set(perms OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
    file(COPY ${src} DESTINATION ${KANTIRA_PACKAGING_OUT}/control/${component}
         FILE_PERMISSIONS ${perms})
    list(APPEND KANTIRA_CONTROL_${component} ${KANTIRA_PACKAGING_OUT}/control/${component}/${script})
  endforeach()
endforeach()

# --- client ------------------------------------------------------------------
if(TARGET kantira)
  install(TARGETS kantira RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  if(TARGET kantira-export)
    install(TARGETS kantira-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
    install(FILES ${KANTIRA_PACKAGING_OUT}/kantira-export.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
  endif()
  # Templates and dictionaries; the templates' sources stay in the tree.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kantira
          COMPONENT client PATTERN templates EXCLUDE)
  install(FILES ${KANTIRA_PACKAGING_DIR}/client/kantira.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
  install(FILES ${KANTIRA_PACKAGING_DIR}/client/kantira.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT client)
  install(FILES ${KANTIRA_PACKAGING_DIR}/client/kantira.ini
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/kantira COMPONENT client)
  install(FILES ${KANTIRA_PACKAGING_DIR}/copyright ${KANTIRA_PACKAGING_OUT}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kantira COMPONENT client)
  install(FILES ${KANTIRA_PACKAGING_OUT}/kantira.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
endif()

# --- server ------------------------------------------------------------------
install(TARGETS kantira-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(PROGRAMS ${KANTIRA_PACKAGING_OUT}/server/kantira-server-backup
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kantira-server COMPONENT server)
install(FILES ${KANTIRA_PACKAGING_OUT}/server/kantira-server.service
              ${KANTIRA_PACKAGING_OUT}/server/kantira-server-backup.service
              ${KANTIRA_PACKAGING_DIR}/server/kantira-server-backup.timer
        DESTINATION ${KANTIRA_SYSTEMD_UNIT_DIR} COMPONENT server)
# The dictionaries of a new register, for `kantira-server import`.
foreach(dictionary MO.csv MKB10.csv ls.csv doz.csv podtv.csv naprav.csv)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${dictionary} DESTINATION ${CMAKE_INSTALL_DATADIR}/kantira-server COMPONENT server)
endforeach()
install(FILES ${KANTIRA_PACKAGING_DIR}/server/kantira-server.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME kantira-server COMPONENT server)
install(FILES ${KANTIRA_PACKAGING_DIR}/copyright ${KANTIRA_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kantira-server COMPONENT server)
install(FILES ${KANTIRA_PACKAGING_OUT}/kantira-server.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)

# --- packages ----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kantira)
set(CPACK_PACKAGE_VENDOR "Kantira developers")
set(CPACK_PACKAGE_CONTACT "${KANTIRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(TARGET kantira)
  set(CPACK_COMPONENTS_ALL client server)
else()
  set(CPACK_COMPONENTS_ALL server)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KANTIRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies from the binaries themselves (dpkg-shlibdeps), so they
# name the Debian packages the build linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME kantira)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# The X11 platform plugin is a package of its own; Qt's texts in Russian.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, adduser")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "kantira-server")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
  "regional cancer patient register, pharmacists' client
Kantira is the desktop client of a regional register of patients with
suspected or confirmed cancer, in its pharmacists' edition: pharmacists log
in to the register server, browse, search and filter the register's cases.
.
The installation settings are in /etc/kantira/kantira.ini, readable by the
group kantira.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA "${KANTIRA_CONTROL_client}")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kantira-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "regional cancer patient register, server
The register server of Kantira: a REST/JSON server over HTTP on an SQLite
database, run by systemd as the service kantira-server under its own user,
with a timer that takes an online copy of the database every day.
.
Its database, address, port and the number of kept copies are set in
/etc/default/kantira-server.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA "${KANTIRA_CONTROL_server}")

include(CPack)

# cpack packs what is built and never compiles: scripts/package builds this
# target first, and the packaging test runs after a full build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(kantira_packaged)
add_dependencies(kantira_packaged kantira-server)
if(TARGET kantira)
  add_dependencies(kantira_packaged kantira)
endif()
if(TARGET kantira-export)
  add_dependencies(kantira_packaged kantira-export)
endif()
