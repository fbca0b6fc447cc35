# Run by cpack on the files staged for the .deb, before it packs them: Debian
# wants every package to carry its copyright and its changelog in
# /usr/share/doc/<package>. Both come from the tree, so that no release types
# them again: the copyright from LICENSE in the machine-readable format, the
# changelog from packaging/changelog.in with the version and the maintainer
# of the package.
#
# The version has no Debian revision (the project packages itself), which
# makes this a native package, whose changelog is changelog.gz.
set(source ${CPACK_ORN2ANSI_SOURCE_DIR})
set(doc ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME})
if(NOT IS_DIRECTORY ${doc})
  message(FATAL_ERROR "no staged documentation folder ${doc}")
endif()

# LICENSE: a title, the copyright line, then the licence's text.
file(STRINGS ${source}/LICENSE copyright REGEX "^Copyright ")
list(LENGTH copyright count)
if(NOT count EQUAL 1 OR NOT copyright MATCHES "^Copyright \\([cC]\\) (.+)$")
  message(FATAL_ERROR "LICENSE has not exactly one copyright line: ${copyright}")
endif()
set(copyright ${CMAKE_MATCH_1})
file(READ ${source}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "LICENSE holds no MIT licence text")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
# In the copyright format a long text is indented by one space, and its empty
# lines are a lone dot.
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence_text " ${licence}")
file(READ ${source}/packaging/copyright.in text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${doc}/copyright "${text}")

# The entry's date is the time of the last commit (or SOURCE_DATE_EPOCH, as
# reproducible builds set it), not the time of the build: the same tree makes
# the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND ${GIT} -C ${source} log -1 --format=%ct
      RESULT_VARIABLE status OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT GIT OR NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    # Not a clone: the template's own time.
    file(TIMESTAMP ${source}/packaging/changelog.in epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(READ ${source}/packaging/changelog.in text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${doc}/changelog "${text}")
# Compressed like every changelog in Debian, without a name or time inside.
execute_process(COMMAND gzip -9nf ${doc}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${doc}/changelog: ${status}")
endif()
