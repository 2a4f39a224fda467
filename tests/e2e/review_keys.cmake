# Screen review and the command line's keys in zentril itself (review_keys_test.sh).
if(TARGET zentril)
  foreach(scenario review_key review_phrase command_keys copy_paste password_prompt)
    add_test(NAME e2e_review_keys_${scenario}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/review_keys_test.sh ${scenario} $<TARGET_FILE:zentril>)
    set_tests_properties(e2e_review_keys_${scenario} PROPERTIES
                         ENVIRONMENT "NAVORE_ROOT=${PROJECT_SOURCE_DIR}/data;TMUX_PROGRAM=${TMUX_PROGRAM}"
                         TIMEOUT 60)
  endforeach()
endif()
