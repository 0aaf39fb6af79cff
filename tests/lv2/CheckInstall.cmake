# `cmake --install` into a scratch prefix, then the bundle where it landed: its files under
# lib/lv2/ondrel.lv2, lv2ls finding both plugins there, and lv2bench instantiating and
# running each from there, which needs the plugin to find the engine beside it.
#   cmake -DBUILD=<build tree> -DPREFIX=<scratch> -DLV2LS=<lv2ls> -DLV2BENCH=<lv2bench> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(bundle ${PREFIX}/lib/lv2/ondrel.lv2)
file(GLOB installed RELATIVE ${bundle} ${bundle}/*)
list(SORT installed)
set(expected libondrel-engine.so.1 manifest.ttl ondrel.so ondrel.ttl presets.ttl)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "${bundle} holds '${installed}', expected '${expected}'")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${PREFIX}/lib/lv2 ${LV2LS}
  OUTPUT_VARIABLE listed RESULT_VARIABLE result)
string(REPLACE "\n" ";" listed "${listed}")
list(REMOVE_ITEM listed "")
list(SORT listed)
if(NOT result EQUAL 0 OR NOT listed STREQUAL "urn:ondrel:delay-mono;urn:ondrel:delay-stereo")
  message(FATAL_ERROR "lv2ls in the installed tree listed '${listed}'")
endif()

# An empty LV2BENCH (a cross build, whose plugin the build machine's lv2bench cannot load)
# leaves out the run.
if(LV2BENCH)
  foreach(uri urn:ondrel:delay-mono urn:ondrel:delay-stereo)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH LV2_PATH=${PREFIX}/lib/lv2
                            ${LV2BENCH} -n 48000 ${uri}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    # lv2bench exits 0 either way; it prints "SECONDS URI" only for a plugin it ran.
    if(NOT result EQUAL 0 OR NOT out MATCHES "[0-9]\\.[0-9]+ ${uri}")
      message(FATAL_ERROR "lv2bench could not run the installed ${uri}: ${out}${err}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
