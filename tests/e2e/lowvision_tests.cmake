# The low-vision scenarios of lowvision_test.sh, one test each.
if(TARGET zentril)
  foreach(scenario small_terminal light_colours magnifier)
    add_test(NAME e2e_lowvision_${scenario}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lowvision_test.sh ${scenario} $<TARGET_FILE:zentril>)
    set_tests_properties(e2e_lowvision_${scenario} PROPERTIES
                         ENVIRONMENT "NAVORE_ROOT=${PROJECT_SOURCE_DIR}/data;TMUX_PROGRAM=${TMUX_PROGRAM}"
                         TIMEOUT 60)
  endforeach()
endif()
