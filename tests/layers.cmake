# The layers of src/: no file includes a layer above its own. The fixtures
# show the check fails, and for the reason it gives.
set(check ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_layers.cmake)
add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/src -P ${check})
add_test(NAME layers_refuses_upward
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR}/layers/upward -P ${check})
set_tests_properties(layers_refuses_upward PROPERTIES PASS_REGULAR_EXPRESSION
    "core/codec.h: core includes \"engine/form.h\" of engine, a layer above it")
add_test(NAME layers_refuses_unnamed
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR}/layers/unnamed -P ${check})
set_tests_properties(layers_refuses_unnamed PROPERTIES PASS_REGULAR_EXPRESSION
    "tabs/archives.cpp: \"archive_model.h\" names no layer")
