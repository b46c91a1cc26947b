# make install: the four programs in <prefix>/lib/tabvue with
# TabvueHtml.ini beside them, one folder per shipped Wiki dialect
# (<prefix>/lib/tabvue/<dialect>/ holding tabvue-wiki, a link to the
# program, and TabvueWiki.ini), the settings as files an administrator
# edits under <sysconfdir>/tabvue (linked from the program folders), a
# command per converter in <prefix>/bin, menu entries and manual pages.
#
# The converters read the settings file beside the name they were
# started by (argv[0]), so the commands in <prefix>/bin are small
# scripts that start each program by its full path, and a dialect
# folder is a ready converter.
#
# Everything that names an installed path is written at install time
# (packaging/InstallTree.cmake), so both DESTDIR and a prefix given to
# `cmake --install --prefix` are honoured.  <sysconfdir> is /etc for the
# prefixes / and /usr and <prefix>/etc for any other, unless
# CMAKE_INSTALL_SYSCONFDIR is set to an absolute folder.

set(TV_PKG_DIR lib/tabvue)    # the program folder, under the prefix

install(TARGETS tabvue-html tabvue-wiki tabvue-launch tabvue-envcheck
        RUNTIME DESTINATION ${TV_PKG_DIR})

# The shipped Wiki dialects: settings/TabvueWiki-<dialect>.ini.
file(GLOB tv_dialect_files ${CMAKE_CURRENT_SOURCE_DIR}/settings/TabvueWiki-*.ini)
list(SORT tv_dialect_files)
set(TV_DIALECTS "")
foreach(f ${tv_dialect_files})
  get_filename_component(n ${f} NAME_WE)
  string(REGEX REPLACE "^TabvueWiki-" "" n ${n})
  list(APPEND TV_DIALECTS ${n})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tv_dialect_files})

set(TV_SYSCONFDIR_SET "")
if(IS_ABSOLUTE "${CMAKE_INSTALL_SYSCONFDIR}")
  set(TV_SYSCONFDIR_SET "${CMAKE_INSTALL_SYSCONFDIR}")
endif()

# Values the install-time script and packaging/build-deb read.
configure_file(packaging/InstallTree.cmake.in
               ${CMAKE_BINARY_DIR}/packaging/InstallTree.cmake @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/version "${PROJECT_VERSION}\n")
install(SCRIPT ${CMAKE_BINARY_DIR}/packaging/InstallTree.cmake)
