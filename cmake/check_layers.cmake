# Fails when a component above the platform (the folders in COMPONENTS; in app/ all but the
# program's main) includes a backend (platform/terminal/, platform/headless/), a header of the
# platform that is not among its PUBLIC_HEADERS, or a header of the operating system or the
# processor (<unistd.h>, <sys/stat.h>, <immintrin.h>: every <...> that is not the C++ library's,
# whose names have neither an extension nor a folder). Run by the build:
#   cmake -DSOURCE_DIR=... -DCOMPONENTS=app|keycmd -DPUBLIC_HEADERS=a.h|b.h -DSTAMP=... -P this
string(REPLACE "|" ";" components "${COMPONENTS}")
set(globs "")
foreach(component IN LISTS components)
  list(APPEND globs ${SOURCE_DIR}/${component}/*.cpp ${SOURCE_DIR}/${component}/*.h)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${globs})
list(REMOVE_ITEM sources app/main.cpp)
string(REPLACE "|" ";" public "${PUBLIC_HEADERS}")

set(faults "")
set(host_faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    if(line MATCHES "[\"<]platform/([^\">]*)[\">]")
      list(FIND public "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        string(APPEND faults "  ${source}: ${line}\n")
      endif()
    elseif(line MATCHES "<[^>]*[./][^>]*>")
      string(APPEND host_faults "  ${source}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(faults OR host_faults)
  set(message "")
  if(faults)
    string(APPEND message
           "A component above the platform includes a backend or a private platform header:\n"
           "${faults}"
           "Components use the public headers of platform/ only; the backend is chosen in "
           "app/main.cpp.\n")
  endif()
  if(host_faults)
    string(APPEND message
           "A component above the platform includes a header of the operating system or the "
           "processor:\n"
           "${host_faults}"
           "The host's own calls live under platform/, behind a service the components ask; "
           "app/main.cpp, the program on this host, is the one exception.\n")
  endif()
  message(FATAL_ERROR "${message}")
endif()
file(TOUCH ${STAMP})
