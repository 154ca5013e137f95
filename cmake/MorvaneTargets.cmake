# Shared build rules: warnings, log gates, sanitizers, and one helper per kind of target.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
include(GoogleTest)

add_library(morvane_options INTERFACE)
if(MORVANE_FUZZ)
  # clang warns about other things than g++; the g++ builds keep the tree warning-free.
  target_compile_options(morvane_options INTERFACE -Wall -Wextra)
  # UBSan beside ASan: clang's, unlike g++'s, also stops on a float turned into an int it cannot
  # hold, which map and mask files from an update can ask for. Its check of indirect calls'
  # function types leaves clang 14 emitting what its own assembler refuses ("Cannot represent a
  # difference across sections") in files with coroutines and lambdas, so it stays off.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
else()
  target_compile_options(morvane_options INTERFACE -Wall -Wextra -Werror)
  # g++ 12's optimiser reports overlaps and overflows inside std::string and std::vector, and
  # uninitialised reads of a std::function inside a std::variant, that cannot happen (its bugs
  # 105329, 105651, 107138 and kin). They stay visible as warnings in
  # optimised builds; the Debug build, where they do not misfire, keeps every warning an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(morvane_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread
      -Wno-error=maybe-uninitialized>)
  endif()
endif()
if(MORVANE_LOG STREQUAL "ALL")
  target_compile_definitions(morvane_options INTERFACE LOG_MORVANE)
elseif(MORVANE_LOG STREQUAL "W")
  target_compile_definitions(morvane_options INTERFACE LOGW_MORVANE)
else()
  target_compile_definitions(morvane_options INTERFACE LOGE_MORVANE)
endif()
if(MORVANE_LOG_NETMSG)
  target_compile_definitions(morvane_options INTERFACE LOG_NETMSG)
endif()
target_compile_definitions(morvane_options INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_include_directories(morvane_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(MORVANE_SANITIZE)
  # float-cast-overflow is not part of g++'s "undefined": a float from a damaged file turned into
  # an int it cannot hold would otherwise pass every test.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  # A position-independent executable keeps a run-time relocation for each of the sanitizers'
  # many static records: a third of each test executable's size, and no use to a test.
  add_link_options(-fsanitize=address,undefined,float-cast-overflow -no-pie)
endif()
if(MORVANE_TSAN)
  # asio issues fences TSan cannot model; g++ warns about each and -Werror would stop the build.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

if(MORVANE_COVERAGE)
  # Unoptimised, so that no call is folded away from its count; the battle link's receive thread
  # counts too. Every executable of the folder counts, but only the program's runs are read:
  # the tests start it through MORVANE_COUNTED_BIN, which sends its counts to their own folder.
  add_compile_options(--coverage -O0 -fprofile-update=atomic)
  add_link_options(--coverage)
  set(MORVANE_COUNTS_DIR ${CMAKE_BINARY_DIR}/counts CACHE INTERNAL "the program runs' call counts")
endif()

# Every test executable carries the debug info of all the game libraries it links, and a build
# machine's disk can run out before the last link. Compressed, the sections take a fraction of
# their size; gdb and the sanitizers' symbolizers read them as they are.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz MORVANE_HAS_GZ)
if(MORVANE_HAS_GZ)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
endif()

# The builds both optimisations below apply to: g++ Release, no sanitizer, no fuzzing.
set(MORVANE_GNU_RELEASE OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND NOT MORVANE_SANITIZE AND NOT MORVANE_TSAN AND NOT MORVANE_FUZZ)
  set(MORVANE_GNU_RELEASE ON)
endif()

# Link-time optimisation of the program and of the benches that time its frames. A frame runs
# code spread over every game folder once, with caches cold from the wait before it, so the
# cross-folder inlining and the smaller code pay there. The game libraries carry both LTO and
# ordinary code (fat objects): the tests link the ordinary code and skip the LTO link, which
# would cost every test executable a whole-program compile. g++ Release builds only.
option(MORVANE_LTO "Link the program and its frame benchmarks with link-time optimisation" ON)
set(MORVANE_LTO_ACTIVE OFF)
if(MORVANE_LTO AND MORVANE_GNU_RELEASE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT _ipo_ok OUTPUT _ipo_why LANGUAGES CXX)
  if(_ipo_ok)
    set(MORVANE_LTO_ACTIVE ON)
  else()
    message(STATUS "link-time optimisation is not available here: ${_ipo_why}")
  endif()
endif()

# Profile-guided optimisation of a g++ Release build. "generate" builds code that counts what it
# runs into MORVANE_PGO_DIR; "use" builds from those counts (scripts/pgo.sh makes them by playing
# the program's main job). A frame runs a little of every folder with caches cold from the wait
# before it: the counts put the code it runs together and move what it never runs out of its way.
# Code the plays never reached is still optimised as without counts. The counts are named
# relative to the build folder, so those of the training folder serve another. They serve only
# the sources they were made from: g++ stops a -Werror build when a function has none (see
# scripts/pgo-stamp.sh).
set(MORVANE_PGO "" CACHE STRING "Profile-guided optimisation: empty, generate or use")
set(MORVANE_PGO_DIR "" CACHE PATH "The profile counts' folder")
if(MORVANE_PGO AND MORVANE_GNU_RELEASE)
  if(NOT MORVANE_PGO_DIR)
    message(FATAL_ERROR "MORVANE_PGO=${MORVANE_PGO} needs MORVANE_PGO_DIR")
  endif()
  if(MORVANE_PGO STREQUAL "generate")
    # The receive paths count on their own threads.
    set(_pgo_flags -fprofile-generate=${MORVANE_PGO_DIR} -fprofile-update=atomic)
  elseif(MORVANE_PGO STREQUAL "use")
    # A function changed since the counts were made loses its counts with a warning.
    set(_pgo_flags -fprofile-use=${MORVANE_PGO_DIR} -fprofile-partial-training -Wno-missing-profile
        -Wno-error=coverage-mismatch)
  else()
    message(FATAL_ERROR "MORVANE_PGO is generate, use or empty, not ${MORVANE_PGO}")
  endif()
  add_compile_options(${_pgo_flags} -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(${_pgo_flags})
  message(STATUS "profile-guided optimisation: ${MORVANE_PGO} (${MORVANE_PGO_DIR})")
endif()

# morvane_lto_link(<target>...): links an executable with link-time optimisation when the build
# has it; a no-op otherwise.
function(morvane_lto_link)
  if(MORVANE_LTO_ACTIVE)
    foreach(_t IN LISTS ARGN)
      target_link_options(${_t} PRIVATE -flto=auto)
    endforeach()
  endif()
endfunction()

# morvane_library(<name> [DEPS <targets>...]): a static library from every .cpp in the
# calling folder. Globbing keeps a new source file from needing a CMake edit.
# Game folders must not list each other in DEPS: they reach one another freely, so executables
# link them all at once through morvane_game (a rescanned link group). DEPS name platform
# stand-ins and outside libraries only.
function(morvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_srcs} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${_srcs})
  target_link_libraries(${name} PUBLIC morvane_options ${ARG_DEPS})
  # The counting malloc family stays ordinary code: it replaces the allocator itself.
  if(MORVANE_LTO_ACTIVE AND NOT name STREQUAL "morvane_util_alloc")
    target_compile_options(${name} PRIVATE -flto=auto -ffat-lto-objects)
  endif()
endfunction()

# morvane_test(<name> [DEPS <targets>...] [SOURCES <files>...]): links every game library; one GoogleTest
# executable from every *Test.cpp in the calling folder, or from the SOURCES given. Files named *StressTest.cpp are the thread-stress tests: in a
# MORVANE_STRESS_ONLY build only they are built, into their own executable.
function(morvane_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_SOURCES)
    set(_all ${ARG_SOURCES})
  endif()
  file(GLOB _stress CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*StressTest.cpp)
  if(MORVANE_STRESS_ONLY)
    set(_srcs ${_stress})
  else()
    set(_srcs ${_all})
  endif()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE morvane_options morvane_testsupport morvane_game ${ARG_DEPS} GTest::gtest_main GTest::gmock Threads::Threads)
  if(MORVANE_STRESS_ONLY)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS stress TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
