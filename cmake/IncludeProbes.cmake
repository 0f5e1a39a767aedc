# The include fence's probes: each stands for a program or a floor, links what that one links,
# and includes one header it must not see. The test IncludesReachOnlyTheHeadersOfLinkedLibraries
# compiles each against the include folders its target gets (cmake/CheckIncludeFence.cmake).
set(CARTOON_PROBE_DIR ${CMAKE_BINARY_DIR}/include-probes)
set(CARTOON_PROBES "")
# cartoon_include_probe(NAME HEADER EXPECT LIBS...): EXPECT is REFUSED or SEEN.
function(cartoon_include_probe name header expect)
  set(source ${CARTOON_PROBE_DIR}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\nint main() { return 0; }\n")
  add_executable(${name} EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  file(GENERATE OUTPUT ${CARTOON_PROBE_DIR}/${name}.includes
       CONTENT "$<JOIN:$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>,\n>\n")
  set(CARTOON_PROBES ${CARTOON_PROBES} "${name}:${header}:${expect}" PARENT_SCOPE)
endfunction()

# The logic's and the programs' headers that must stay out of reach.
cartoon_include_probe(probe_qpk_archive_inside archive/archive_internal.h REFUSED qpk_lib)
cartoon_include_probe(probe_cartoon_machine_inside pc/machine.h REFUSED cartoon_core pc_emulated)
cartoon_include_probe(probe_cartoon_window_backend host/window/sdl_window.h REFUSED cartoon_core
                      pc_emulated)
cartoon_include_probe(probe_cartoon_recorder_backend host/record/gif_encoder.h REFUSED
                      cartoon_core pc_emulated)
# Upward: the emulated PC cannot see the logic above it, nor the host the PC.
cartoon_include_probe(probe_pc_sees_no_logic common/file.h REFUSED pc_emulated)
cartoon_include_probe(probe_host_sees_no_pc pc/pc.h REFUSED host host_picture)
cartoon_include_probe(probe_base_sees_no_host host/display.h REFUSED base)
# And what a program links it sees.
cartoon_include_probe(probe_cartoon_sees_the_pc pc/pc.h SEEN cartoon_core)
cartoon_include_probe(probe_qpk_sees_the_archive archive/archive.h SEEN qpk_lib)

add_test(NAME IncludesReachOnlyTheHeadersOfLinkedLibraries
         COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DPROBE_DIR=${CARTOON_PROBE_DIR}
                 "-DPROBES=${CARTOON_PROBES}"
                 -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludeFence.cmake)
