# JUCE for the Windows target: a copy of the build's JUCE 7.0.5 modules (PinnedJuce.cmake) with the patches in juce-patches/
# applied, compiled as one static library (a unity build of each module) named plugstall_juce, like the
# Linux build's. The copy is remade whenever the patches change.

# juce_gui_extra is left out: the installer uses nothing of it, and on Windows its code (code editors, ActiveX,
# document windows) would stay linked, because every function's unwinding entry keeps it.
set (plugstallJuceModules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)
set (plugstallJuceSource "${PLUGSTALL_JUCE_MODULES_DIR}")
set (plugstallJuceCopy "${CMAKE_BINARY_DIR}/juce-modules")

file (GLOB plugstallJucePatches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list (SORT plugstallJucePatches)

set (patchKey "${plugstallJuceSource}")
foreach (patchFile ${plugstallJucePatches})
    file (SHA256 "${patchFile}" hash)
    string (APPEND patchKey "\n${patchFile} ${hash}")
endforeach()

set (patchStamp "${plugstallJuceCopy}/.patched")
set (oldKey "")
if (EXISTS "${patchStamp}")
    file (READ "${patchStamp}" oldKey)
endif()

if (NOT oldKey STREQUAL patchKey)
    find_program (PLUGSTALL_PATCH patch REQUIRED)
    message (STATUS "Copying JUCE's modules to ${plugstallJuceCopy} and patching them for MinGW")
    file (REMOVE_RECURSE "${plugstallJuceCopy}")
    file (MAKE_DIRECTORY "${plugstallJuceCopy}")

    foreach (module ${plugstallJuceModules})
        if (NOT IS_DIRECTORY "${plugstallJuceSource}/${module}")
            message (FATAL_ERROR "JUCE module ${module} not found in ${plugstallJuceSource}")
        endif()
        file (COPY "${plugstallJuceSource}/${module}" DESTINATION "${plugstallJuceCopy}")
    endforeach()

    foreach (patchFile ${plugstallJucePatches})
        execute_process (COMMAND "${PLUGSTALL_PATCH}" -p1 --batch --forward --quiet -i "${patchFile}"
                         WORKING_DIRECTORY "${plugstallJuceCopy}"
                         OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
        if (NOT result EQUAL 0)
            message (FATAL_ERROR "The JUCE patch ${patchFile} does not apply:\n${output}")
        endif()
    endforeach()

    file (WRITE "${patchStamp}" "${patchKey}")
endif()

set (plugstallJuceSources "")
set (plugstallJuceAvailable "")
foreach (module ${plugstallJuceModules})
    list (APPEND plugstallJuceSources "${plugstallJuceCopy}/${module}/${module}.cpp")
    list (APPEND plugstallJuceAvailable "JUCE_MODULE_AVAILABLE_${module}=1")
endforeach()

add_library (plugstall_juce STATIC ${plugstallJuceSources})
target_include_directories (plugstall_juce SYSTEM PUBLIC "${plugstallJuceCopy}")

# The modules' own needs (their "mingwLibs"), then the system libraries every JUCE GUI program uses. Only
# Windows' known DLLs are imported directly; the others are delay-loaded from the system folder
# (WindowsDelayLoad.cmake). No network library: the installer never talks to a network
# (juce-patches/06-no-network.patch), and any code that would still call one fails to link.
include (${CMAKE_CURRENT_LIST_DIR}/WindowsDelayLoad.cmake)

# What JUCE calls of them (decorated names: the bytes of the arguments).
plugstall_delay_load_library (version GetFileVersionInfoSizeW@8 GetFileVersionInfoW@16 VerQueryValueW@16)
plugstall_delay_load_library (winmm timeGetTime@0 timeBeginPeriod@4)
plugstall_delay_load_library (dxgi CreateDXGIFactory@8)

target_link_libraries (plugstall_juce
    PUBLIC
        plugstall::png plugstall::jpeg plugstall::zlib
        uuid ole32 oleaut32 imm32 comdlg32 shlwapi rpcrt4
        plugstall::version_delayed plugstall::winmm_delayed plugstall::dxgi_delayed
        gdi32 user32 shell32 advapi32 comctl32 kernel32)

target_compile_definitions (plugstall_juce
    PUBLIC
        ${plugstallJuceAvailable}
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1>
        UNICODE _UNICODE)

target_compile_options (plugstall_juce PRIVATE -w)

# The installer only reads images (juce-patches/05-no-image-writers.patch) and never talks to a network
# (juce-patches/06-no-network.patch).
target_compile_definitions (plugstall_juce PRIVATE PLUGSTALL_NO_IMAGE_WRITERS=1 PLUGSTALL_NO_NETWORK=1)
