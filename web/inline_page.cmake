# Makes the page one file that opens from the disk by a double click, with
# nothing to fetch: the style, the scripts and the module (which holds the
# WebAssembly binary) go inside index.html in place of their tags.
#
#   cmake -DSOURCE=web -DMODULE=orn.js -DWORKER=worker.js -DOUTPUT=orn2ansi.html -P inline_page.cmake
file(READ ${SOURCE}/index.html page)
file(READ ${SOURCE}/style.css style)
file(READ ${SOURCE}/app.js app)
file(READ ${MODULE} module)
set(worker "")
if(EXISTS ${SOURCE}/worker.js)
  file(READ ${SOURCE}/worker.js worker)
endif()

# An inline script ends at the first "</script", and "<!--" changes how the
# parser reads on: none of the texts may hold either.
foreach(text style app module worker)
  string(TOLOWER "${${text}}" lower)
  foreach(bad "</script" "<!--" "</style")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${text} holds ${bad}: it cannot go inside the page")
    endif()
  endforeach()
endforeach()

function(replace_tag tag with)
  string(FIND "${page}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html has no ${tag}")
  endif()
  string(REPLACE "${tag}" "${with}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

replace_tag("<link rel=\"stylesheet\" href=\"style.css\">" "<style>\n${style}</style>")
# The module and the worker are texts that the page makes its worker of; as
# plain text, the browser does not run them here.
replace_tag("<script src=\"orn.js\"></script>"
  "<script id=\"orn-module\" type=\"text/plain\">${module}</script>")
if(worker)
  replace_tag("<script src=\"worker.js\"></script>"
    "<script id=\"orn-worker\" type=\"text/plain\">${worker}</script>")
endif()
replace_tag("<script src=\"app.js\"></script>" "<script>\n${app}</script>")
file(WRITE ${OUTPUT} "${page}")
