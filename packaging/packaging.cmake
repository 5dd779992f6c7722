# Install rules and the Debian package. Included by the top CMakeLists.txt
# after every directory, so that the program targets exist here.
include(GNUInstallDirs)

# Directories that install makes are 0755 whatever the umask: dpkg and
# lintian want exactly that.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs; a program that is not built in this tree is left out.
foreach(program zelmor zelmset zelmup zelmcheck)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The scanner front script, with the package version filled in for its
# --version.
configure_file(${PROJECT_SOURCE_DIR}/scripts/zelmscan ${PROJECT_BINARY_DIR}/scripts/zelmscan
               @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/scripts/zelmscan DESTINATION ${CMAKE_INSTALL_BINDIR})

# The upload watcher's systemd unit, installed but not enabled: the sysop
# names the directories first.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelmcheck-watch.service
        DESTINATION lib/systemd/system)

# The ENiGMA½ module that checks its uploads, to be copied into its mods/.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/enigma/zelmcheck_uploads.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zelmor/enigma)

# Every man/*.1 is a page of section 1, with @PROJECT_VERSION@ filled in,
# installed gzipped (gzip -n: no name or time stamp in the header, so the
# package is the same on every build).
set(zelm_gzip_script ${PROJECT_SOURCE_DIR}/packaging/gzip.cmake)
function(zelm_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -P ${zelm_gzip_script}
    DEPENDS ${source} ${zelm_gzip_script}
    VERBATIM)
endfunction()

file(GLOB zelm_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(zelm_gzipped_pages)
foreach(page IN LISTS zelm_man_pages)
  get_filename_component(page_name ${page} NAME)
  set(configured ${PROJECT_BINARY_DIR}/man/${page_name})
  configure_file(${page} ${configured} @ONLY)
  set(gzipped ${configured}.gz)
  zelm_gzip(${configured} ${gzipped})
  list(APPEND zelm_gzipped_pages ${gzipped})
  if(ZELM_TESTS)
    add_test(NAME man_page_${page_name}
             COMMAND ${CMAKE_COMMAND} -DPAGE=${configured} -P
                     ${PROJECT_SOURCE_DIR}/packaging/check_man_page.cmake)
  endif()
endforeach()
install(FILES ${zelm_gzipped_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documentation, the Debian copyright and changelog, and an example
# configuration (26 lines, CR LF, as zelmset writes it).
file(GLOB zelm_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${zelm_docs}
              ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/zelmor.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The same example is zelmcheck's default configuration, /etc/zelmor/zelmor.cfg
# for the package (installed with the prefix /usr); the sysop's changes to it
# are kept on upgrade, since dpkg treats it as a conffile. Its programs are
# bare names found along PATH, and the paths it holds are not used by
# zelmcheck, so it works without any drive set-up.
set(zelm_config_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/zelmor)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/zelmor.cfg DESTINATION ${zelm_config_dir})
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${zelm_config_dir}/zelmor.cfg\n")

# The Debian revision of the package; the version itself is project()'s.
set(zelm_debian_revision 1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
               ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(zelm_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
zelm_gzip(${PROJECT_BINARY_DIR}/packaging/changelog.Debian ${zelm_changelog})
install(FILES ${zelm_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(install_files ALL DEPENDS ${zelm_gzipped_pages} ${zelm_changelog})

# cpack -G DEB in the build directory makes zelmor_<version>-<revision>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmor)
set(CPACK_PACKAGE_VENDOR "the zelmor developers")
set(CPACK_PACKAGE_CONTACT "zelmor developers <zelmor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "After a caller has uploaded files, the BBS starts zelmor: it has the
configured archivers list and unpack each archive, rejects archives with
entries named like DOS devices, scans everything unpacked with a virus
scanner (ClamAV), rejects files dated too early, moves each upload to a
good or a bad directory and stamps a banner into good archives. The sysop
follows the run in three text windows, the caller sees it on the line, and
a log and a report keep the results.

The package holds the tester zelmor (a door), the upload check zelmcheck
for the hooks of Linux BBS packages, the configuration editor zelmset, the
converter zelmup for configurations of the older layout, and zelmscan, the
ClamAV front that the example configuration /etc/zelmor/zelmor.cfg names as
its scanner. The configuration, the log and everything the caller sees keep
their DOS form (code page 437, CR LF, drive letters mapped onto host
directories).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${zelm_debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: worked out by dpkg-shlibdeps from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs the example configuration and the manual pages name.
# zelmscan runs clamdscan when a clamd answers, clamscan otherwise.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "unzip, zip, arj, lhasa, arc, p7zip-full, clamav, clamav-daemon, clamdscan")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
