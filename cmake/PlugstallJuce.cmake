# JUCE is compiled once, into one static library that the installer, the tools and the tests share.
include (${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
include (${CMAKE_CURRENT_LIST_DIR}/PinnedJuce.cmake)

if (WIN32)
    # The Windows build compiles a patched copy of the modules against MinGW builds of the libraries.
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsDeps.cmake)
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsRelease.cmake)
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsJuce.cmake)
else()
plugstall_load_juce_package()

add_library (plugstall_juce STATIC)

target_link_libraries (plugstall_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)
endif()

if (UNIX AND NOT APPLE)
    target_link_libraries (plugstall_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS X11)
endif()

target_compile_definitions (plugstall_juce
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_APPLICATION_NAME_STRING="Plugstall"
        JUCE_APPLICATION_VERSION_STRING="1.0.0"
        PLUGSTALL_JUCE_ORIGIN="${PLUGSTALL_JUCE_ORIGIN}"
    INTERFACE
        $<TARGET_PROPERTY:plugstall_juce,COMPILE_DEFINITIONS>)

# Under the sanitizers: JUCE's MemoryBlock copies empty blocks with memcpy (nullptr, nullptr, 0), harmless
# and not ours to change. A check that ends the process cannot be suppressed at run time, so this one check
# is left out of juce_core alone (the note in tests/sanitizers/ubsan.supp says so too).
if ((PLUGSTALL_SANITIZE OR PLUGSTALL_FUZZ) AND NOT WIN32)
    set_source_files_properties ("${PLUGSTALL_JUCE_MODULES_DIR}/juce_core/juce_core.cpp" TARGET_DIRECTORY plugstall_juce
                                 PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
endif()

if (WIN32)
    plugstall_stamp_compilation_date ("${plugstallJuceCopy}/juce_core/juce_core.cpp")
else()
    plugstall_stamp_compilation_date ("${PLUGSTALL_JUCE_MODULES_DIR}/juce_core/juce_core.cpp" TARGET_DIRECTORY plugstall_juce)
endif()

target_include_directories (plugstall_juce INTERFACE $<TARGET_PROPERTY:plugstall_juce,INCLUDE_DIRECTORIES>)

# Our own code builds clean with warnings as errors; JUCE's sources keep their own settings.
add_library (plugstall_warnings INTERFACE)
target_compile_options (plugstall_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror)
