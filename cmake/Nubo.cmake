# Helpers shared by every component's CMakeLists.txt.

include(GoogleTest)

# Warnings as errors on our own targets only.
function(nubo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

function(nubo_add_optional_subdirectory dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# Adds every immediate subfolder of `parent` that has a CMakeLists.txt, plus `parent` itself if it has one.
function(nubo_add_subdirectories_of parent)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt)
        add_subdirectory(${parent})
        return()
    endif()
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
            add_subdirectory(${rel})
        endif()
    endforeach()
endfunction()

# nubo_add_tests(PREFIX <name> DIR <folder> LIBS <targets...>)
#
# Every `*Test.cpp` / `*_test.cpp` in DIR becomes one test executable. A line
# `// test-label: qt` (or unit, x11, audio) near the top of the file picks the ctest label;
# the default is `unit`. Tests labelled qt, x11 or audio get a main that creates a
# QApplication; unit tests get GoogleTest's main. `// test-main: own` keeps the file's own main.
# `// test-lock: <name>` makes the file's tests take that ctest resource lock.
function(nubo_add_tests)
    cmake_parse_arguments(T "" "PREFIX;DIR" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${T_DIR}/*Test.cpp ${T_DIR}/*_test.cpp)
    list(SORT sources)
    foreach(src ${sources})
        get_filename_component(stem ${src} NAME_WE)
        set(target ${T_PREFIX}_${stem})
        file(STRINGS ${src} label_line LIMIT_COUNT 1 REGEX "^// test-label: [a-z0-9]+")
        set(label unit)
        if(label_line)
            string(REGEX REPLACE "^// test-label: ([a-z0-9]+).*" "\\1" label "${label_line}")
        endif()
        file(STRINGS ${src} own_main LIMIT_COUNT 1 REGEX "^// test-main: own")
        add_executable(${target} ${src})
        nubo_warnings(${target})
        target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gmock)
        if(own_main)
            target_link_libraries(${target} PRIVATE GTest::gtest)
        elseif(label STREQUAL "unit")
            target_link_libraries(${target} PRIVATE GTest::gmock_main)
        else()
            target_link_libraries(${target} PRIVATE nubo_qt_test_main)
        endif()
        set_property(GLOBAL APPEND PROPERTY NUBO_TEST_TARGETS_${label} ${target})
        set_property(TARGET ${target} PROPERTY NUBO_IS_TEST TRUE)
        set(env "NUBO_TEST_LABEL=${label}")
        if(label STREQUAL "qt")
            list(APPEND env "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=software")
        endif()
        # Audio tests share the one test sound server: what one plays, another would hear.
        set(lock)
        if(label STREQUAL "audio")
            set(lock RESOURCE_LOCK nubo_audio_devices)
        endif()
        # `// test-lock: <name>`: tests that hold one shared resource (a fixed port) never overlap.
        file(STRINGS ${src} lock_line LIMIT_COUNT 1 REGEX "^// test-lock: [a-z0-9_]+")
        if(lock_line)
            string(REGEX REPLACE "^// test-lock: ([a-z0-9_]+).*" "\\1" lock_name "${lock_line}")
            list(APPEND lock RESOURCE_LOCK ${lock_name})
        endif()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 30
            PROPERTIES LABELS ${label} ENVIRONMENT "${env}" TIMEOUT 300 ${lock})
    endforeach()
endfunction()

# Every executable that is not a test, benchmark or fuzz target: the programs tests start (the
# backend, fake peers).
function(_nubo_collect_programs dir out)
    set(found ${${out}})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        get_property(is_test TARGET ${t} PROPERTY NUBO_IS_TEST)
        if(type STREQUAL "EXECUTABLE" AND NOT is_test AND NOT dir MATCHES "/(bench|fuzz)/")
            list(APPEND found ${t})
        endif()
    endforeach()
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        _nubo_collect_programs(${child} found)
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# One build target per test label (`nubo_tests_unit`, …) with the programs those tests start, so
# a slice can be built alone.
function(nubo_add_label_targets)
    set(programs)
    _nubo_collect_programs(${CMAKE_SOURCE_DIR} programs)
    # Unit tests never start the desktop app, and building it (all of Qt Quick) is the slow part.
    set(unit_programs ${programs})
    list(REMOVE_ITEM unit_programs vantle)
    foreach(label unit qt x11 audio)
        get_property(targets GLOBAL PROPERTY NUBO_TEST_TARGETS_${label})
        set(needed ${programs})
        if(label STREQUAL "unit")
            set(needed ${unit_programs})
        endif()
        if(targets)
            add_custom_target(nubo_tests_${label} DEPENDS ${targets} ${needed})
        endif()
    endforeach()
endfunction()
