# Configures and builds the project as a packager may: no build type, no tests, no
# benchmarks, no desktop checks, and GoogleTest, Google Benchmark and Python hidden from
# CMake, so the build can use only the compiler, CMake, nlohmann-json and Qt. Both programs
# must come out of it, optimised.
# Run with -DSOURCE=<source dir> -DOUT=<scratch build dir> -DGENERATOR=<CMake generator>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${OUT})
run("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${OUT} -G ${GENERATOR}
  -DBUILD_TESTING=OFF -DAFLITTERS_BUILD_BENCH=OFF
  -DAFLITTERS_DESKTOP_CHECKS=OFF -DAFLITTERS_BUILD_PYTHON=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON)
# Without a build type the build is a release one, not an unoptimised one.
file(STRINGS ${OUT}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "=Release$")
  message(FATAL_ERROR "a build configured without a build type is '${build_type}', not Release")
endif()
run("build" ${CMAKE_COMMAND} --build ${OUT} --parallel 2)
foreach(program bin/aflitters bin/aflitters-sim)
  if(NOT EXISTS ${OUT}/${program})
    message(FATAL_ERROR "the packager's build made no ${program}")
  endif()
endforeach()
# Nothing optional was configured: no test and no benchmark target.
run("ctest -N" ${CMAKE_CTEST_COMMAND} --test-dir ${OUT} -N)
if(NOT out MATCHES "Total Tests: 0")
  message(FATAL_ERROR "the packager's build still has tests:\n${out}")
endif()
if(EXISTS ${OUT}/bench)
  message(FATAL_ERROR "the packager's build still has the benchmarks")
endif()
file(REMOVE_RECURSE ${OUT})
