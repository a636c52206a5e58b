# JVM-hosted tests: JUnit 5 through Debian's console launcher, against the real libTavimbra.so.
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
include(UseJava)

set(QV_JAVA_DIR /usr/share/java)
find_file(QV_JUNIT_CONSOLE junit-platform-console-standalone.jar PATHS ${QV_JAVA_DIR} REQUIRED NO_DEFAULT_PATH)
set(QV_JUNIT_COMPILE_JARS
  ${QV_JAVA_DIR}/junit-jupiter-api.jar
  ${QV_JAVA_DIR}/junit-jupiter-params.jar
  ${QV_JAVA_DIR}/apiguardian-api.jar
  ${QV_JAVA_DIR}/opentest4j.jar
  ${QV_JAVA_DIR}/junit-platform-commons.jar)

# Where each JVM test gets its work directory (<root>/<test>.work); empty: beside the test.
set(QV_JVM_WORK_ROOT "" CACHE PATH "Root of the JVM tests' work directories")

# Independent reference streams with their expected output (tests/data/README.md). Each file is checked
# against MD5SUMS here, so a damaged or missing one stops the configure with its name, not a test later.
set(QV_TESTDATA_DIR ${PROJECT_SOURCE_DIR}/tests/data CACHE PATH
  "Reference streams with expected output (h264-conformance/, mpeg-audio/)")
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/data/MD5SUMS qv_testdata_sums)
foreach(line IN LISTS qv_testdata_sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "tests/data/MD5SUMS: unreadable line: ${line}")
  endif()
  set(qv_file ${QV_TESTDATA_DIR}/${CMAKE_MATCH_2})
  set(qv_sum ${CMAKE_MATCH_1})
  if(NOT EXISTS ${qv_file})
    message(FATAL_ERROR "Reference stream missing: ${qv_file} (QV_TESTDATA_DIR=${QV_TESTDATA_DIR})")
  endif()
  file(MD5 ${qv_file} qv_actual)
  if(NOT qv_actual STREQUAL qv_sum)
    message(FATAL_ERROR "Reference stream damaged: ${qv_file} has MD5 ${qv_actual}, tests/data/MD5SUMS says ${qv_sum}")
  endif()
  # A file changed after the configure runs the check again at the next build.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_file})
endforeach()

set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Xlint:-processing -Werror)

# Known pictures and PCM behind real handles, for the fill natives.
add_library(jni_test_fakes SHARED ${CMAKE_CURRENT_LIST_DIR}/native/fake_decoders.cpp)
target_link_libraries(jni_test_fakes PRIVATE tavimbra_core)

file(GLOB_RECURSE QV_JTEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/*.java)
add_jar(qv_jtest_support SOURCES ${QV_JTEST_SUPPORT_SOURCES} INCLUDE_JARS tavimbra_jar
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/support)

# qv_add_junit_test(<name> SOURCES <java files> [NATIVE_LIBS <targets>] [JVM_ARGS <args>] [LABELS <labels>])
# Native libraries reach the tests as -Dqv.lib.<target>=<path>; the test media directory as -Dqv.testdata.
function(qv_add_junit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;NATIVE_LIBS;JVM_ARGS;LABELS" ${ARGN})
  add_jar(${name} SOURCES ${ARG_SOURCES}
    INCLUDE_JARS tavimbra_jar tavimbra_demo_jar qv_jtest_support ${QV_JUNIT_COMPILE_JARS}
    OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_target_property(test_jar ${name} JAR_FILE)
  get_target_property(api_jar tavimbra_jar JAR_FILE)
  get_target_property(support_jar qv_jtest_support JAR_FILE)
  get_target_property(demo_jar tavimbra_demo_jar JAR_FILE)
  set(work_root ${CMAKE_CURRENT_BINARY_DIR})
  if(QV_JVM_WORK_ROOT)
    set(work_root ${QV_JVM_WORK_ROOT})
  endif()
  set(props
    -Dtavimbra.library=$<TARGET_FILE:Tavimbra>
    -Dtavimbra.lineSink=com.vantrel.qorvista.test.TraceRecorder
    -Dqv.lib.jni_test_fakes=$<TARGET_FILE:jni_test_fakes>
    -Dqv.testdata=${QV_TESTDATA_DIR}
    -Dqv.workdir=${work_root}/${name}.work)
  foreach(lib ${ARG_NATIVE_LIBS})
    list(APPEND props -Dqv.lib.${lib}=$<TARGET_FILE:${lib}>)
  endforeach()
  add_test(NAME ${name}
    COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni ${props} ${ARG_JVM_ARGS}
      -jar ${QV_JUNIT_CONSOLE} --disable-banner --details=tree --disable-ansi-colors --fail-if-no-tests
      --class-path ${test_jar}:${api_jar}:${demo_jar}:${support_jar}
      --scan-class-path ${test_jar})
  set_tests_properties(${name} PROPERTIES LABELS "jvm;${ARG_LABELS}")
endfunction()
