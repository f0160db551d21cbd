# Shared build settings and the helpers every folder uses.
#
# Each feature folder under src/<layer>/ (src/app/<layer>/ for kit, views and
# shell) is one static library named ostrel_<layer>_<feature>, built from every
# source in that folder (a folder of headers only is an interface library). A subfolder with a CMakeLists.txt of its
# own (such as platform/<feature>/fake) is a library of its own. The layer
# targets of the architecture (ostrel_core, ostrel_platform, ostrel_model,
# ostrel_kit, ostrel_views, ostrel_shell) are interface libraries that link all
# features of their layer; ostrel_app links the last three.
# Each folder under tests/<layer>/<feature>/ (the same layout) is one test executable, so a
# change in one feature rebuilds and reruns only what depends on it.

add_library(ostrel_options INTERFACE)
# -pthread everywhere: libraries such as libsecret add it, and a precompiled header
# is only used by sources compiled with the same predefined macros.
target_compile_options(ostrel_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -pthread
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(OSTREL_WERROR)
  target_compile_options(ostrel_options INTERFACE -Werror)
endif()
if(OSTREL_SANITIZE)
  target_compile_options(ostrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ostrel_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(ostrel_options INTERFACE
  QT_NO_KEYWORDS
  OSTREL_VERSION="${PROJECT_VERSION}"
  OSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

foreach(layer core platform model kit views shell app)
  add_library(ostrel_${layer} INTERFACE)
endforeach()
# The application's layers above the model: the UI kit, the views and the shell.
target_link_libraries(ostrel_app INTERFACE ostrel_kit ostrel_views ostrel_shell)

# Runs moc for a target only when one of its sources declares a meta-object
# (most folders have none, and a moc step also waits for the target's
# dependencies, which would build the library chain one level at a time).
function(ostrel_automoc_if_needed target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    file(STRINGS ${src} found REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(found)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
endfunction()

# ostrel_feature(<layer> <feature> DEPS <targets...>)
function(ostrel_feature layer feature)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target ostrel_${layer}_${feature})
  if(srcs)
    add_library(${target} STATIC ${srcs} ${headers})
    ostrel_automoc_if_needed(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ostrel_options ${A_DEPS})
    # Application code names its strings' encoding (QStringLiteral, fromUtf8,
    # fromLatin1); tests may still write plain literals.
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII)
  else()
    # Only interface headers: an interface library.
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ostrel_options ${A_DEPS})
  endif()
  target_link_libraries(ostrel_${layer} INTERFACE ${target})
endfunction()

# ostrel_test(<name> [GUI] [X11] [WEB] [SERIAL] [TIMEOUT <seconds>] DEPS <targets...> [LABELS ...])
# Builds every *.cpp of the current folder into ostrel_<name>_tests with the
# shared test main. GUI: a QApplication (offscreen unless X11). X11: the tests
# run on the xcb platform when a display exists (make test starts Xvfb), each
# test process on an X server of its own (tests/support/OwnDisplay.h), and skip
# themselves otherwise (OSTREL_REQUIRE_X11()). WEB: offscreen, with the web
# engine prepared before the QApplication and its sandbox off. SERIAL: each test
# runs alone (it starts the application, which wants the machine to itself).
# TIMEOUT: each test's limit (300 s unless given).
function(ostrel_test name)
  cmake_parse_arguments(A "GUI;X11;WEB;SERIAL" "TIMEOUT" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target ostrel_${name}_tests)
  add_executable(${target} ${srcs})
  ostrel_automoc_if_needed(${target})
  if(A_WEB)
    set(main ostrel_test_main_web)
  elseif(A_GUI OR A_X11)
    set(main ostrel_test_main_gui)
  else()
    set(main ostrel_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${main} ${A_DEPS})
  target_precompile_headers(${target} REUSE_FROM ${main})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  set(env "")
  set(lock "")
  if(A_X11)
    set(env "QT_QPA_PLATFORM=xcb")
    # Each test process runs on an X server of its own, so no test finds
    # another's focus, pointer, windows or window manager; they still take
    # turns, as most start the application and its web engine and drive them
    # by keys and pointer moves against deadlines.
    set(lock RESOURCE_LOCK ostrel_x11_tests)
  elseif("keyring" IN_LIST A_LABELS)
    # One keyring daemon serves every test: a test that locks a collection of
    # its own and one that writes another meanwhile can see each other's
    # changes mid-call, so they take turns too.
    set(lock RESOURCE_LOCK ostrel_keyring)
  endif()
  set(envmod "")
  if(A_WEB)
    # Web content runs in the engine's own processes; CI runs as root, where
    # the engine's sandbox cannot start, so these tests (only) run without it.
    # (Beside the X11 display it goes through a property of its own: test
    # discovery passes each property one value.)
    if(env)
      set(envmod "QTWEBENGINE_DISABLE_SANDBOX=set:1")
    else()
      set(env "QTWEBENGINE_DISABLE_SANDBOX=1")
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE
    OSTREL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    OSTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Empty values would shift the property list, so each is added only when set.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  if(env)
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  if(envmod)
    list(APPEND props ENVIRONMENT_MODIFICATION "${envmod}")
  endif()
  list(APPEND props ${lock})
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
