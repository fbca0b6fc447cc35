# Installs the build into a scratch prefix and checks that every file is in
# its place and the installed tools run.
#   cmake -DBUILD=... -DPREFIX=... -DBINDIR=bin -DMANDIR=share/man -DDATADIR=share
#         -DDOCDIR=share/doc/orn2ansi
#         -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file ${BINDIR}/orn2ansi ${BINDIR}/ornview ${BINDIR}/ornrescue ${BINDIR}/ornimport ${BINDIR}/orn
    ${MANDIR}/man1/orn2ansi.1 ${MANDIR}/man1/ornview.1 ${MANDIR}/man1/ornrescue.1
    ${MANDIR}/man1/ornimport.1 ${MANDIR}/man1/orn.1 ${DATADIR}/orn2ansi/card-file.magic
    ${DOCDIR}/README.md ${DOCDIR}/docs/card-file-format.md ${DOCDIR}/docs/code-pages.md
    ${DOCDIR}/examples/recettes.orn ${DOCDIR}/examples/recettes.ansi.orn)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The README there is the users' one; the developers' stays in the source.
file(READ ${PREFIX}/${DOCDIR}/README.md readme)
if(readme MATCHES "scripts/|build/|development\\.md")
  message(FATAL_ERROR "the installed README.md names files of the source tree")
endif()
if(EXISTS ${PREFIX}/${DOCDIR}/docs/development.md)
  message(FATAL_ERROR "a document for developers is installed: docs/development.md")
endif()
# The tools answer --version with their name.
foreach(tool ornview ornrescue ornimport orn)
  execute_process(COMMAND ${PREFIX}/${BINDIR}/${tool} --version
    RESULT_VARIABLE status OUTPUT_VARIABLE version)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${tool} [0-9]")
    message(FATAL_ERROR "the installed ${tool} does not run: ${status} ${version}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/${BINDIR}/orn2ansi RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0 OR NOT usage MATCHES "Orn2Ansi <source_file> /v <target_file>")
  message(FATAL_ERROR "the installed orn2ansi does not run: ${status} ${usage}")
endif()
file(REMOVE_RECURSE ${PREFIX})
