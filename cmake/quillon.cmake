# The layers: cmake/layers.txt lists the folders, lowest first. Every target
# compiles against an include root of its own, a folder in the build tree
# holding links to the source folders it may see, so an upward #include does
# not compile. The layering test checks the same table on every #include.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt _quillon_layer_lines REGEX "^[a-z]")
set(_quillon_below "")
foreach(_line ${_quillon_layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" _peers "${_line}")
  foreach(_folder ${_peers})
    set(QUILLON_SEES_${_folder} ${_quillon_below} ${_folder})
  endforeach()
  list(APPEND _quillon_below ${_peers})
endforeach()
set(QUILLON_LAYERS ${_quillon_below})

# Unity batches and precompiled headers (QUILLON_UNITY, QUILLON_PCH). A file
# whose file-scope names clash with another's in a batch is kept out of it
# in its folder's CMakeLists.txt (SKIP_UNITY_BUILD_INCLUSION).
# Batches of 16 make the fewest units for a fresh build (CI, scripts/test);
# smaller batches recompile less after an edit (the "dev" preset takes 4).
set(QUILLON_UNITY_BATCH 16 CACHE STRING "Files per unity batch")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUILLON_UNITY_BATCH})
# The libraries' precompiled header: the standard headers nearly every file uses.
set(QUILLON_PCH_HEADERS <algorithm> <atomic> <cstdint> <cstring> <functional> <map> <memory> <mutex> <string>
    <string_view> <vector>)
# The window targets' precompiled header adds the toolkit's.
set(QUILLON_WX_PCH_HEADERS <wx/wx.h>)
# The window tests' adds what every window test includes: gtest, the wx
# test helpers, and the toolkit headers beyond <wx/wx.h> that most of them
# use. Without these every unit parses them again.
set(QUILLON_WX_TEST_PCH_HEADERS ${QUILLON_PCH_HEADERS} <gtest/gtest.h> ${QUILLON_WX_PCH_HEADERS}
    <wx/clipbrd.h> <wx/uiaction.h> <wx/weakref.h> [["tests/support/wx_test.h"]])
# The other test programs' holds gtest and the standard headers the tests
# use most.
set(QUILLON_TEST_PCH_HEADERS ${QUILLON_PCH_HEADERS} <gtest/gtest.h> <chrono> <set> <thread>)
if(QUILLON_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  # ccache caches a compile that uses a precompiled header only with these.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The libraries' precompiled header is one and the same for all of them
# (the standard headers, the tree's common flags), so it is compiled once,
# by a target of its own, and every library takes it from there. The
# window targets and tests have their own, with the toolkit's headers.
if(QUILLON_PCH)
  file(WRITE ${PROJECT_BINARY_DIR}/quillon_std_pch.cpp "// The owner of the libraries' shared precompiled header.\n")
  add_library(quillon_std_pch STATIC ${PROJECT_BINARY_DIR}/quillon_std_pch.cpp)
  target_precompile_headers(quillon_std_pch PRIVATE ${QUILLON_PCH_HEADERS})
endif()

# The window targets' precompiled header (the standard headers and
# QUILLON_WX_PCH_HEADERS), the window tests' (QUILLON_WX_TEST_PCH_HEADERS)
# and the other test programs' (QUILLON_TEST_PCH_HEADERS) are each one for
# all: every target of a kind compiles with the same flags (the toolkit's
# and the tree's, the test code's). The first target of a kind makes the
# kind's owner, quillon_pch_<kind>, a library of one empty file with that
# target's flags, include paths and links, which compiles the header; every
# target of the kind takes it from there. An owner of its own, not the
# first target: a target that takes another's header waits for that whole
# target to be built, and the owner is built first. A target of the kind
# that needs flags of its own that the headers read cannot share the
# header (gcc refuses it: -Winvalid-pch).
function(quillon_shared_pch target kind)
  set(owner quillon_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/${owner}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The owner of a shared precompiled header.\n")
    endif()
    add_library(${owner} STATIC ${source})
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${owner} PROPERTY ${property} ${value})
      endif()
    endforeach()
    target_precompile_headers(${owner} PRIVATE ${ARGN})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

function(quillon_speed_up target)
  cmake_parse_arguments(Q "NO_PCH" "" "PCH;NO_UNITY" ${ARGN})
  if(QUILLON_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    foreach(file ${Q_NO_UNITY})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  if(QUILLON_PCH AND NOT Q_NO_PCH)
    if(Q_PCH)
      target_precompile_headers(${target} PRIVATE ${QUILLON_PCH_HEADERS} ${Q_PCH})
    else()
      target_precompile_headers(${target} REUSE_FROM quillon_std_pch)
    endif()
  endif()
endfunction()

# The test programs' own code (the cases, the fakes, gtest's macros)
# compiles without optimisation in every build but Debug: a test file is
# mostly the code gtest's macros expand to, whose compile -O2 doubles, for
# cases that run once. The product's code keeps the build's optimisation.
#
# The sanitizer pass (QUILLON_SANITIZE) is there for the faults of the code
# under test: the test code compiles without the instrumentation, which
# adds to every test file's compile, and links the sanitizers' runtime like
# the rest. Every allocation is still the runtime's and every access of the
# product's code is still checked; what goes unchecked is the test code's
# own accesses.
function(quillon_test_code target)
  target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-O0>")
  if(QUILLON_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# Gives target an include root named root that holds the given folders.
function(quillon_include_root target root scope)
  set(dir ${PROJECT_BINARY_DIR}/include/${root})
  foreach(folder ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder} AND NOT EXISTS ${dir}/${folder})
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# One library per source folder: every .cpp of the folder belongs to it, and
# it sees its own folder and the layers below. A folder with no sources yet
# is an interface library, so that its dependants already link against it.
function(quillon_library name)
  cmake_parse_arguments(Q "" "" "DEPS;NO_UNITY" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT DEFINED QUILLON_SEES_${folder})
    message(FATAL_ERROR "${folder} is not in cmake/layers.txt")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    # A dependant's own root holds every folder of this one's, so a path
    # resolves the same through either.
    quillon_include_root(${name} ${folder} PUBLIC ${QUILLON_SEES_${folder}})
    target_link_libraries(${name} PUBLIC ${Q_DEPS})
    quillon_speed_up(${name} NO_UNITY ${Q_NO_UNITY})
  else()
    add_library(${name} INTERFACE)
    quillon_include_root(${name} ${folder} INTERFACE ${QUILLON_SEES_${folder}})
    target_link_libraries(${name} INTERFACE ${Q_DEPS})
  endif()
endfunction()

# The toolkit side of a window folder. A window file is named *_window.*
# (a window), *_wx.* (the folder's port or another wx piece that is not a
# window) or, for the shared helpers of controls/, wx_*.* and xrc_*.*. The
# layering check (tests/layering) reads the same names.
set(QUILLON_WINDOW_FILE_REGEX "(_window|_wx)(_test)?\\.[a-z]+$|/(wx|xrc)_[^/]*$")

# Window files and window tests compile in unity batches of their own size,
# QUILLON_WINDOW_UNITY_BATCH: a fresh build (CI) takes the batches, where
# each window unit would otherwise instantiate the toolkit's templates and
# write their debug information again; 1 (the "dev" preset) compiles each
# file on its own, so that editing one window recompiles that window only.
set(QUILLON_WINDOW_UNITY_BATCH 8 CACHE STRING "Window files per unity batch (1: each on its own)")
function(quillon_window_unity target)
  if(QUILLON_UNITY AND QUILLON_WINDOW_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLON_WINDOW_UNITY_BATCH})
    foreach(file ${ARGN})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    # gcc warns of fixtures in an anonymous namespace of an included file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A window folder builds two libraries: <name>_logic, every .cpp but the
# window files, with no toolkit include path (its rules, tested without a
# display), and <name>, the window files on wx, linking the logic. Either
# may be empty (an interface library then), so dependants link both names
# from the start. Window files compile against a wx precompiled header, in
# batches of QUILLON_WINDOW_UNITY_BATCH.
function(quillon_window_folder name)
  cmake_parse_arguments(Q "" "" "LOGIC_DEPS;WINDOW_DEPS;NO_UNITY" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT DEFINED QUILLON_SEES_${folder})
    message(FATAL_ERROR "${folder} is not in cmake/layers.txt")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(logic ${sources})
  set(window ${sources})
  list(FILTER logic EXCLUDE REGEX "${QUILLON_WINDOW_FILE_REGEX}")
  list(FILTER window INCLUDE REGEX "${QUILLON_WINDOW_FILE_REGEX}")
  if(logic)
    add_library(${name}_logic STATIC ${logic})
    quillon_include_root(${name}_logic ${folder} PUBLIC ${QUILLON_SEES_${folder}})
    target_link_libraries(${name}_logic PUBLIC ${Q_LOGIC_DEPS})
    quillon_speed_up(${name}_logic NO_UNITY ${Q_NO_UNITY})
  else()
    add_library(${name}_logic INTERFACE)
    quillon_include_root(${name}_logic ${folder} INTERFACE ${QUILLON_SEES_${folder}})
    target_link_libraries(${name}_logic INTERFACE ${Q_LOGIC_DEPS})
  endif()
  if(window)
    add_library(${name} STATIC ${window})
    quillon_include_root(${name} ${folder} PUBLIC ${QUILLON_SEES_${folder}})
    target_link_libraries(${name} PUBLIC ${name}_logic quillon_wx ${Q_WINDOW_DEPS})
    quillon_window_unity(${name} ${Q_NO_UNITY})
    if(QUILLON_PCH)
      quillon_shared_pch(${name} WINDOW ${QUILLON_PCH_HEADERS} ${QUILLON_WX_PCH_HEADERS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${name}_logic quillon_wx ${Q_WINDOW_DEPS})
  endif()
endfunction()

# Sets out to TRUE when one of the targets links the toolkit, itself or
# through the libraries it links.
function(_quillon_reaches_wx out)
  _quillon_reaches(reached quillon_wx ${ARGN})
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# Sets out to TRUE when one of the targets is goal or links it, itself or
# through the libraries it links.
function(_quillon_reaches out goal)
  set(seen)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(t STREQUAL goal)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The executables of folder and the folders under it.
function(_quillon_executables folder out)
  set(found)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subs DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subs})
    _quillon_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The mail HTML view opens its web engine's module (htmlview/, the target
# quillon_webkit) from beside the program that runs it: every executable
# of the build that links the view's window library has a link to the
# module in its own folder, made by one target that each of them waits
# for. An install puts the module in its library folder instead
# (htmlview/CMakeLists.txt).
function(quillon_engine_beside_programs)
  _quillon_executables(${PROJECT_SOURCE_DIR} programs)
  set(module_name quillon-webkit${CMAKE_SHARED_MODULE_SUFFIX})
  set(links)
  set(viewers)
  foreach(t ${programs})
    _quillon_reaches(shows_view htmlview ${t})
    if(NOT shows_view)
      continue()
    endif()
    list(APPEND viewers ${t})
    get_target_property(folder ${t} BINARY_DIR)
    # The link's time is the module's: it is made again only when gone.
    add_custom_command(OUTPUT ${folder}/${module_name}
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:quillon_webkit> ${folder}/${module_name}
      DEPENDS quillon_webkit VERBATIM)
    list(APPEND links ${folder}/${module_name})
  endforeach()
  if(NOT viewers)
    return()
  endif()
  add_custom_target(quillon_engine_links ALL DEPENDS ${links})
  foreach(t ${viewers})
    add_dependencies(${t} quillon_engine_links)
    # The sanitizer pass's test programs have WebKit from their start:
    # this toolchain's LeakSanitizer crashes in the leak check at the exit
    # (its tracer, scanning the thread-local storage of libraries loaded
    # later) once WebKit has come with the module. The program's own
    # leak check is off in its tests, and the program keeps the module.
    if(QUILLON_SANITIZE AND NOT t STREQUAL "quillon")
      target_link_libraries(${t} PRIVATE quillon_wx_webview PkgConfig::WEBKIT2GTK)
    endif()
  endforeach()
endfunction()

# How ctest runs a test program's cases. By default each case is a test of
# its own (gtest_discover_tests): `ctest -R` picks one, and each runs in a
# process of its own. QUILLON_TEST_PROCESSES=N runs them instead in N
# processes per program, each a gtest shard (GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX): every case still runs, once, and a failure names its
# case in the shard's output, but a program's start (the sanitizers'
# runtime, the toolkit's, a fixture's server) is paid a few times instead
# of once per case. A fresh run of the whole suite (scripts/test, CI) takes
# it; a program whose cases share the display runs in one process, as its
# cases cannot run side by side anyway. PER_CASE keeps a process per case
# in every build: the window tests, where what one case leaves to the
# toolkit (a file dialog's window, which another case's read of the screen
# then sees) must not reach the next.
set(QUILLON_TEST_PROCESSES 0 CACHE STRING "Processes per test program (0: one per case)")

function(quillon_add_gtests target)
  cmake_parse_arguments(Q "DISPLAY_LOCK;PER_CASE" "" "DISCOVERY" ${ARGN})
  set(lock)
  if(Q_DISPLAY_LOCK)
    # The cases on the display run one after the other, a chain as long as
    # a good part of the whole run: ctest starts them first (the highest
    # cost), and the other programs fill the other cores beside them.
    set(lock RESOURCE_LOCK wx_display COST 1000)
  endif()
  if(Q_PER_CASE OR NOT QUILLON_TEST_PROCESSES GREATER 0)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${Q_DISCOVERY}
      PROPERTIES ${lock} ENVIRONMENT "TZ=Asia/Tokyo" ENVIRONMENT_MODIFICATION "LC_ALL=set:C")
    return()
  endif()
  set(count ${QUILLON_TEST_PROCESSES})
  if(Q_DISPLAY_LOCK)
    set(count 1)
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target})
    set_tests_properties(${target}.${index} PROPERTIES ${lock}
      ENVIRONMENT "TZ=Asia/Tokyo;GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}"
      ENVIRONMENT_MODIFICATION "LC_ALL=set:C")
  endforeach()
endfunction()

# One test program per test folder, its cases run as quillon_add_gtests says.
# The program sees every product layer and tests/: the test doubles of a
# lower layer's host may answer as the application does. The libraries
# themselves still see only their own layer and those below.
#
# The tests of a window folder's windows (*_window_test.cpp, *_wx_test.cpp)
# make a program of their own, <folder>_window_tests, linking WINDOW_DEPS
# and the wx test main (tests/support/wx_test_main.cpp), which runs a wx
# application inside the program; the other tests link DEPS only.
# DISPLAY_LOCK: the folder's other tests show windows too (they start the
# whole program), so they take the window tests' lock on the display.
function(quillon_test_folder name)
  cmake_parse_arguments(Q "DISPLAY_LOCK" "" "DEPS;WINDOW_DEPS;NO_UNITY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(Q_WINDOW_DEPS)
    set(window ${sources})
    list(FILTER window INCLUDE REGEX "${QUILLON_WINDOW_FILE_REGEX}")
    list(FILTER sources EXCLUDE REGEX "${QUILLON_WINDOW_FILE_REGEX}")
    if(window)
      add_executable(${folder}_window_tests ${window} ${QUILLON_TSAN_SUPPRESSIONS_SOURCE})
      quillon_include_root(${folder}_window_tests tests-${folder} PRIVATE ${QUILLON_LAYERS} tests)
      target_link_libraries(${folder}_window_tests PRIVATE wx_test_support ${Q_WINDOW_DEPS} GTest::gmock GTest::gtest)
      target_compile_definitions(${folder}_window_tests PRIVATE
        QUILLON_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
      quillon_test_code(${folder}_window_tests)
      quillon_window_unity(${folder}_window_tests ${Q_NO_UNITY})
      if(QUILLON_PCH)
        quillon_shared_pch(${folder}_window_tests WINDOW_TEST ${QUILLON_WX_TEST_PCH_HEADERS})
      endif()
      # One window test at a time: they share the display, its pointer
      # and its keyboard focus, and a click or a screen read of one test
      # must not land on another's window.
      quillon_add_gtests(${folder}_window_tests DISPLAY_LOCK PER_CASE)
    endif()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${QUILLON_TSAN_SUPPRESSIONS_SOURCE})
  quillon_include_root(${name} tests-${folder} PRIVATE ${QUILLON_LAYERS} tests)
  # test_support first: its objects may call into the library under test.
  target_link_libraries(${name} PRIVATE test_support ${Q_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLON_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  quillon_test_code(${name})
  quillon_speed_up(${name} NO_PCH NO_UNITY ${Q_NO_UNITY})
  if(QUILLON_PCH)
    # A program that links the toolkit compiles with its flags, as the
    # window tests do, and takes their header; the others share one of
    # their own.
    _quillon_reaches_wx(on_wx ${Q_DEPS})
    if(on_wx)
      quillon_shared_pch(${name} WINDOW_TEST ${QUILLON_WX_TEST_PCH_HEADERS})
    else()
      quillon_shared_pch(${name} TEST ${QUILLON_TEST_PCH_HEADERS})
    endif()
  endif()
  if(QUILLON_UNITY)
    # In a batch every test file counts as an included file, and gcc warns
    # of fixtures in an anonymous namespace there; they are fine.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(Q_DISPLAY_LOCK)
    # They start the whole program, each case in a home of its own: a
    # process per case, so what one case's program leaves behind (its
    # display, its socket) never meets the next.
    quillon_add_gtests(${name} DISPLAY_LOCK PER_CASE)
  else()
    quillon_add_gtests(${name})
  endif()
endfunction()
