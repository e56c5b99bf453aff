# tabrix_library(<name> DEPS <libs...>)
# A library of libs/<name>: every src/*.cpp, public headers under include/, and one test
# executable of every tests/*_test.cpp, registered with CTest.
function(tabrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(tabrix_${name} STATIC ${srcs})
    target_include_directories(tabrix_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(tabrix_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(tabrix_${name} INTERFACE)
    target_include_directories(tabrix_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(tabrix_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(tabrix::${name} ALIAS tabrix_${name})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE tabrix_${name} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS}
                          GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE
                               TABRIX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    # Helpers shared by the tests of several libraries.
    target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
