# The layering platform <- keycmd <- pick, memo <- app, kept by the build.
#
# Every component includes by its folder name ("platform/screen.h", "memo/files.h"). A component
# library compiles against an include tree of its own in the build folder, made of links to the
# headers of its folder; its users see that tree, and so see the headers of the components they
# link and nothing else. The platform's tree holds only its public headers: not its backends
# (platform/terminal/, platform/headless/) and not the headers private to it, so that a component
# that includes one does not compile. The program's main, the backends, the tests and the fuzz
# targets compile against the source tree itself.
#
# A check over the sources of the components says the same in plain words, before any of them is
# compiled (cmake/check_layers.cmake).

# The components above the platform, whose includes the check reads.
set(VELLMORA_COMPONENTS app keycmd memo pick)

# The headers of platform/ that the components above it may include: the services and the types
# they speak in. Every other header there is private to the platform (how the services reach each
# other and the host, and what only a backend or the program's main uses: installing a backend,
# powering the machine on), a new one too until it is listed here.
set(VELLMORA_PLATFORM_PUBLIC_HEADERS
  bounded_string.h
  code_page.h
  dos_types.h
  dosfile.h
  file_failure.h
  drive_lock.h
  host_files.h
  image_drive.h
  image_names.h
  keyboard.h
  keys.h
  mouse.h
  replacement.h
  restart.h
  runtime.h
  screen.h
  sha256.h
  strings.h
  text_codes.h
  text_file.h
  window.h
)
foreach(header IN LISTS VELLMORA_PLATFORM_PUBLIC_HEADERS)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/platform/${header})
    message(FATAL_ERROR "cmake/layers.cmake lists platform/${header}, which is not there")
  endif()
endforeach()

# Gives target the include tree of the headers in folder: all of them, or only PUBLIC_HEADERS.
function(vellmora_include_tree target folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS" ${ARGN})
  set(tree ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
       ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(header IN LISTS headers)
    if(NOT DEFINED ARG_PUBLIC_HEADERS OR header IN_LIST ARG_PUBLIC_HEADERS)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${tree}/${folder}/${header}
           SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${tree})
  add_dependencies(${target} vellmora_layers)
endfunction()

# Code outside the components (main, backends, tests, fuzz targets): the whole source tree, found
# before any include tree, so that every header is reached by one path.
function(vellmora_include_sources target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# The check, as a step of every build that runs again when a component's source changes.
set(vellmora_component_globs "")
foreach(component IN LISTS VELLMORA_COMPONENTS)
  list(APPEND vellmora_component_globs ${PROJECT_SOURCE_DIR}/${component}/*.cpp
       ${PROJECT_SOURCE_DIR}/${component}/*.h)
endforeach()
file(GLOB_RECURSE vellmora_component_sources CONFIGURE_DEPENDS ${vellmora_component_globs})
# Joined by | as a ; would split the command's argument.
list(JOIN VELLMORA_COMPONENTS "|" vellmora_components)
list(JOIN VELLMORA_PLATFORM_PUBLIC_HEADERS "|" vellmora_public_headers)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/layers.checked
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DCOMPONENTS=${vellmora_components} -DPUBLIC_HEADERS=${vellmora_public_headers}
          -DSTAMP=${PROJECT_BINARY_DIR}/layers.checked -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${vellmora_component_sources} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking that the components include no backend and no private platform header"
  VERBATIM)
add_custom_target(vellmora_layers ALL DEPENDS ${PROJECT_BINARY_DIR}/layers.checked)
