# cartoon_library(NAME [FENCED] SOURCES... HEADERS... PUBLIC... PRIVATE... EXEMPT...)
#
# A library of ours and the headers it shows to the code that links it. Each library has an
# include folder of its own, build/include/NAME, holding links to the HEADERS it names, at their
# paths in the tree ("archive/archive.h"); a target that links it, directly or through a PUBLIC
# link, sees those and nothing else. So a file can include only the headers of the libraries its
# target links: an upward include, another unit's internal header or a backend's header from a
# program fails to build. A unit's own internal headers are included by their bare name from the
# files beside them. FENCED compiles the sources (but those after EXEMPT) with cmake/fence.h.
function(cartoon_library name)
  cmake_parse_arguments(L "FENCED" "" "SOURCES;HEADERS;PUBLIC;PRIVATE;EXEMPT" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header ${L_HEADERS})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${name}: no header ${header}")
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${source} ${root}/${path} SYMBOLIC)
  endforeach()
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
    cartoon_warnings(${name})
    if(L_FENCED)
      cartoon_fence(${name} EXEMPT ${L_EXEMPT})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  endif()
endfunction()
