# The bin/wavelark link and the Debian package (cpack -G DEB). The package
# holds whatever the install rules install, so a program that the decoder's
# folder installs beside mirvex.dll goes into it with no change here.

# A relative link, made in the build tree and installed as it is, so it stays
# right under any prefix and inside the package's staging folder.
file(RELATIVE_PATH wavelark_link_target
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${WAVELARK_INSTALL_DIR}/wavelark)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin-link)
file(CREATE_LINK ${wavelark_link_target} ${CMAKE_BINARY_DIR}/bin-link/wavelark SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/bin-link/wavelark DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install (cpack's) also drops the .comment sections, which only
# name the compilers that made the objects; Debian wants them gone.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB programs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${WAVELARK_INSTALL_DIR}/*\")
    foreach(program IN LISTS programs)
      if(NOT IS_DIRECTORY \"\${program}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")

# What the package needs built, and nothing more: the program, every target of
# the decoder's folders that a plain build makes, the catalogues and the
# compressed docs. scripts/package builds this. The decoder's test-only builds
# (bin/trials/, mirvex-testing) are left out of a plain build, so out of this.
function(wavelark_built_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(built)
  foreach(target IN LISTS targets)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT excluded)
      list(APPEND built ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    wavelark_built_targets(${subdir} sub)
    list(APPEND built ${sub})
  endforeach()
  set(${out} ${built} PARENT_SCOPE)
endfunction()
wavelark_built_targets(${CMAKE_SOURCE_DIR}/decoder decoder_targets)
add_custom_target(wavelark_dist)
add_dependencies(wavelark_dist wavelark ${decoder_targets} wavelark_docs wavelark_shell_lrelease)

# Installing must not build the tests first: cpack installs through the
# preinstall target, which otherwise depends on everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME wavelark)
set(CPACK_PACKAGE_VENDOR "The Wavelark developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${WAVELARK_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${WAVELARK_DESCRIPTION_1}\n\n${WAVELARK_DESCRIPTION_2}")
set(CPACK_PACKAGE_CONTACT "${WAVELARK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${WAVELARK_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WAVELARK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack writes no Bugs field of its own; the line after the homepage's carries
# it, so that reportbug and apt show where to report a bug.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WAVELARK_PUBLISHER_URL}\nBugs: ${WAVELARK_BUGS_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The one dependency the binaries cannot show: every image of the window is an
# SVG, drawn by Qt's SVG icon engine, a plugin that Qt loads at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# Qt's own texts (Yes, No, the file dialogs) in the user's language; without
# them those stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)

include(CPack)
