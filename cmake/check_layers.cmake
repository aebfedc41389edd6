# Fails when a component above the platform (the folders in COMPONENTS; in app/ all but the
# program's main) includes a backend (platform/terminal/, platform/headless/) or a header of the
# platform that is not among its PUBLIC_HEADERS. Run by the build:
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
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<]platform/([^\">]*)[\">]")
      list(FIND public "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        string(STRIP "${line}" line)
        string(APPEND faults "  ${source}: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR
          "A component above the platform includes a backend or a private platform header:\n"
          "${faults}"
          "Components use the public headers of platform/ only; the backend is chosen in "
          "app/main.cpp.")
endif()
file(TOUCH ${STAMP})
