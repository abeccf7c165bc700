# One static library per source folder: every *.cpp of the folder, include root = project root.
# A folder without sources yet becomes an interface library so that dependents still link.
function(zorva_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test executable per tests/ folder, every *.cpp of it; each GoogleTest case becomes a CTest test
# so that ctest -j runs them in parallel. NO_MAIN: the folder brings its own main().
function(zorva_tests name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE ZORVA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                                             ZORVA_BIN_DIR="${ZORVA_BIN_DIR}")
  # Meshes are imported by the importer process, which the program finds beside itself.
  add_dependencies(${name} zorva-mesh-importer)
  file(CREATE_LINK ${ZORVA_BIN_DIR}/zorva-mesh-importer ${CMAKE_CURRENT_BINARY_DIR}/zorva-mesh-importer SYMBOLIC)
  gtest_discover_tests(${name} NO_PRETTY_VALUES NO_PRETTY_TYPES DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 300 LABELS "${ARG_LABELS}")
endfunction()
