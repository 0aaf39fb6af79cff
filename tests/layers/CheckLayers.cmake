# Fails when an include in the engine's sources points up the layers:
#   core/ -> dsp/ -> models/<model>/, processors/ -> engine/
# - nothing under core/, dsp/, models/ or processors/ includes a header of engine/;
# - nothing under core/ includes anything of dsp/;
# - a model (models/<m>/) includes no other model's header; models/common/ is shared
#   by every model and itself includes none.
#   cmake -DSOURCE_DIR=<the src folder> -P CheckLayers.cmake
# Includes are written from the src folder ("dsp/GainRamp.h"); one relative to its own
# file ("../engine/X.h", "Local.h") is resolved against that file's folder first.
if(NOT DEFINED SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR must name the src folder (got '${SOURCE_DIR}')")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)

set(violations)
set(checked 0)
foreach(layer core dsp models processors)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}"
       "${root}/${layer}/*.h" "${root}/${layer}/*.hpp" "${root}/${layer}/*.c" "${root}/${layer}/*.cpp"
       "${root}/${layer}/*.mm")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(folder "${file}" DIRECTORY)
    set(model "")
    if(file MATCHES "^models/([^/]+)/")
      set(model "${CMAKE_MATCH_1}")
    endif()
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      # The path the include names, relative to the src folder.
      set(target "${included}")
      if(EXISTS "${root}/${folder}/${included}")
        file(REAL_PATH "${root}/${folder}/${included}" resolved)
        file(REAL_PATH "${root}" realRoot)
        file(RELATIVE_PATH target "${realRoot}" "${resolved}")
      endif()
      set(rule "")
      if(target MATCHES "^engine/")
        set(rule "${layer}/ must not include engine/")
      elseif(layer STREQUAL "core" AND target MATCHES "^dsp/")
        set(rule "core/ must not include dsp/")
      elseif(NOT model STREQUAL "" AND target MATCHES "^models/([^/]+)/")
        set(other "${CMAKE_MATCH_1}")
        if(NOT other STREQUAL model AND NOT other STREQUAL "common")
          set(rule "a model must not include another model (models/${model}/ -> models/${other}/)")
        endif()
      endif()
      if(NOT rule STREQUAL "")
        list(APPEND violations "  ${file}: #include \"${included}\": ${rule}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No sources found under ${root}/{core,dsp,models,processors}")
endif()
if(violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n" text "${violations}")
  message(FATAL_ERROR "${count} include(s) point up the layers:\n${text}")
endif()
message(STATUS "layers: ${checked} files, every include points down")
