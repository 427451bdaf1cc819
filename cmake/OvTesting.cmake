# ov_test(NAME <name> LABEL unit|gl|audio|e2e SOURCES <file>... [LIBS <target>...]
#         [ENV <VAR=value>...] [TIMEOUT <seconds>])
# One GoogleTest executable registered as one CTest test. GL and audio tests
# get the leak suppressions for the system libraries behind a window or an
# audio device; every other test runs with full leak detection.
set(OV_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan-system-libs.supp)

function(ov_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${OV_WARNINGS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/source ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  set(env "OV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OV_BINARY_DIR=${PROJECT_BINARY_DIR}" "ALSOFT_DRIVERS=null" ${T_ENV})
  if(T_LABEL STREQUAL "gl" OR T_LABEL STREQUAL "audio" OR T_LABEL STREQUAL "e2e")
    list(APPEND env "LSAN_OPTIONS=suppressions=${OV_LSAN_SUPPRESSIONS}:print_suppressions=0")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# ov_gl_test_both_contexts(NAME <name> SOURCES <file>... [OBJECTS <target>]
#                          [INCLUDES <dir>...])
# One build of GL test sources of the puppet library (an object library,
# <OBJECTS>, by default <name>_gl_objects) run as two GL tests: <name> under
# the context the engine asks for and <name>_core33 under a strict 3.3 core
# context.
function(ov_gl_test_both_contexts)
  cmake_parse_arguments(G "" "NAME;OBJECTS" "SOURCES;INCLUDES" ${ARGN})
  if(NOT G_OBJECTS)
    set(G_OBJECTS ${G_NAME}_gl_objects)
  endif()
  add_library(${G_OBJECTS} OBJECT ${G_SOURCES})
  target_include_directories(${G_OBJECTS} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests ${G_INCLUDES})
  target_link_libraries(${G_OBJECTS} PRIVATE suvela2d GTest::gtest)
  target_compile_options(${G_OBJECTS} PRIVATE ${OV_WARNINGS})
  ov_test(NAME ${G_NAME} LABEL gl SOURCES $<TARGET_OBJECTS:${G_OBJECTS}> LIBS suvela2d
    ENV MESA_SHADER_CACHE_DISABLE=true)
  ov_test(NAME ${G_NAME}_core33 LABEL gl SOURCES $<TARGET_OBJECTS:${G_OBJECTS}> LIBS suvela2d
    ENV MESA_SHADER_CACHE_DISABLE=true OV_GL_STRICT33=1)
endfunction()
