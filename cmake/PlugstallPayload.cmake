# Building blocks for embedding data in the program and for making installers around a payload ZIP.

set (PLUGSTALL_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

if (WIN32)
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)
endif()

# Gives generated files one owner: a custom target that alone runs the rule making them. A rule whose outputs
# several targets use is otherwise run once per target by a Makefile build, in parallel, each run rewriting
# what the others read. Whatever uses one of the files depends on its owner (plugstall_depend_on_owner).
function (plugstall_own_generated_files owner)
    add_custom_target (${owner} DEPENDS ${ARGN})

    foreach (file ${ARGN})
        set_property (GLOBAL PROPERTY "plugstall_owner_of:${file}" ${owner})
    endforeach()
endfunction()

function (plugstall_depend_on_owner target file)
    get_property (owner GLOBAL PROPERTY "plugstall_owner_of:${file}")

    if (owner)
        add_dependencies (${target} ${owner})
    endif()
endfunction()

# Embeds one file as a symbol of read-only data (via the assembler's .incbin, which costs no compile time).
# Declares, for C++:  extern "C" const char <symbol>[];  extern "C" const int <symbol>Size;
function (plugstall_embed_binary target file symbol)
    set (out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.S")
    file (SIZE "${file}" size)
    file (READ "${PLUGSTALL_CMAKE_DIR}/EmbedPrologue.S.in" prologue)
    file (WRITE "${out}.tmp"
          "${prologue}"
          "DATA_SECTION(${symbol})\n"
          "    .global SYM(${symbol})\n"
          "    .balign 16\n"
          "SYM(${symbol}):\n"
          "    .incbin \"${file}\"\n"
          "    .byte 0\n"
          "    .global SYM(${symbol}Size)\n"
          "    .balign 4\n"
          "SYM(${symbol}Size):\n"
          "    .long ${size}\n")
    file (COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
    target_sources (${target} PRIVATE "${out}")
    set_source_files_properties ("${out}" PROPERTIES OBJECT_DEPENDS "${file}")
endfunction()

# Checks a payload ZIP when the build runs (plugstall_check): every problem that would make the installer
# fail on the user's machine is printed, and errors stop the build. Sets outVar to a stamp file that exists
# only after a check that let the build go on; whatever embeds the ZIP depends on it.
# ALLOW_BROKEN (for payloads that are broken on purpose) or PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON still prints
# the findings but lets the build go on.
function (plugstall_check_payload outVar name zip)
    cmake_parse_arguments (arg "ALLOW_BROKEN" "" "" ${ARGN})

    if (NOT TARGET plugstall_check)
        message (FATAL_ERROR "Every payload is checked before it is embedded, but this build has no plugstall_check: "
                             "a cross build takes it from the native build in PLUGSTALL_HOST_TOOLS "
                             "(cmake --build <native build> --target plugstall_check, or use scripts/build-windows.sh)")
    endif()

    set (stamp "${CMAKE_CURRENT_BINARY_DIR}/payloads/${name}/checked.stamp")
    set (allowBroken "")

    # A stamp of its own for the lenient check: switching the option off again must check anew.
    if (arg_ALLOW_BROKEN OR PLUGSTALL_ALLOW_BROKEN_PAYLOAD)
        set (stamp "${CMAKE_CURRENT_BINARY_DIR}/payloads/${name}/checked-allowing-broken.stamp")
        set (allowBroken --allow-broken)
    endif()

    add_custom_command (
        OUTPUT "${stamp}"
        COMMAND plugstall_check ${allowBroken} "${zip}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/payloads/${name}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS "${zip}" plugstall_check
        COMMENT "Checking payload ${zip}"
        VERBATIM)
    set (${outVar} "${stamp}" PARENT_SCOPE)
endfunction()

# An object library holding a payload ZIP as chunks of 1,000,000 bytes, with getEmbeddedPayloadChunks().
# The chunk files are generated when the build runs, so a ZIP that is itself built (or changed) is picked up.
# The ZIP is checked first (plugstall_check_payload; ALLOW_BROKEN is passed on).
function (plugstall_embed_payload name zip)
    cmake_parse_arguments (arg "ALLOW_BROKEN" "" "" ${ARGN})
    set (dir "${CMAKE_CURRENT_BINARY_DIR}/payloads/${name}")

    if (arg_ALLOW_BROKEN)
        plugstall_check_payload (checked ${name} "${zip}" ALLOW_BROKEN)
    else()
        plugstall_check_payload (checked ${name} "${zip}")
    endif()

    add_custom_command (
        OUTPUT "${dir}/PayloadChunks.S" "${dir}/PayloadChunks.cpp"
        COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DOUT_DIR=${dir}
                -DPROLOGUE=${PLUGSTALL_CMAKE_DIR}/EmbedPrologue.S.in
                -P "${PLUGSTALL_CMAKE_DIR}/EmbedPayload.cmake"
        DEPENDS "${zip}" "${checked}" "${PLUGSTALL_CMAKE_DIR}/EmbedPayload.cmake" "${PLUGSTALL_CMAKE_DIR}/EmbedPrologue.S.in"
        COMMENT "Embedding payload ${zip}"
        VERBATIM)
    add_library (${name} OBJECT "${dir}/PayloadChunks.S" "${dir}/PayloadChunks.cpp")
    target_link_libraries (${name} PRIVATE plugstall_core)
    plugstall_depend_on_owner (${name} "${zip}")
    set_source_files_properties ("${dir}/PayloadChunks.S" PROPERTIES OBJECT_DEPENDS "${zip}")
endfunction()

# One installer executable around the given payload ZIP. ALLOW_BROKEN: the payload is broken on purpose
# (the tests' fixtures); the check reports its findings without stopping the build. On Windows the
# executable is then stripped (its symbols beside it), signed when configured, and its overhead printed.
function (plugstall_add_installer name zip)
    cmake_parse_arguments (arg "ALLOW_BROKEN" "" "" ${ARGN})

    if (arg_ALLOW_BROKEN)
        plugstall_embed_payload (${name}_payload "${zip}" ALLOW_BROKEN)
    else()
        plugstall_embed_payload (${name}_payload "${zip}")
    endif()

    add_executable (${name} WIN32 "${PROJECT_SOURCE_DIR}/app/Main.cpp")
    target_link_libraries (${name} PRIVATE ${name}_payload plugstall_core)

    if (WIN32)
        # The process starts in platform/WindowsEntryPoint.cpp, which confines the DLL search to the system
        # folder before the C runtime starts. In the executable itself, so that its delay-load hook is the one
        # the delay-load helper finds.
        target_sources (${name} PRIVATE "${PROJECT_SOURCE_DIR}/platform/WindowsEntryPoint.cpp")
        target_link_options (${name} PRIVATE -Wl,--entry=_plugstallEntryPoint)
        plugstall_add_windows_resources (${name})
        plugstall_finish_windows_installer (${name} "${zip}")
    endif()
endfunction()

# Builds the sample product folder from payload/sample and packs it into a ZIP. SCALE multiplies the
# sizes of the generated plug-in binaries (1 gives about 3.5 MB, 7 about 25 MB). CHANGES: lists of further
# generated, copied and removed files applied in turn (plugstall_pack make-sample).
function (plugstall_make_sample_product outVar)
    cmake_parse_arguments (arg "" "NAME;SCALE" "CHANGES" ${ARGN})
    set (sampleDir "${PROJECT_SOURCE_DIR}/payload/sample")
    set (tree "${CMAKE_BINARY_DIR}/sample/${arg_NAME}-x${arg_SCALE}")
    set (zip "${CMAKE_BINARY_DIR}/sample/${arg_NAME}-x${arg_SCALE}.zip")
    file (GLOB_RECURSE sampleFiles CONFIGURE_DEPENDS "${sampleDir}/*")
    add_custom_command (
        OUTPUT "${zip}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${tree}"
        COMMAND plugstall_pack make-sample "${sampleDir}" "${tree}" ${arg_SCALE} ${arg_CHANGES}
        COMMAND plugstall_pack pack "${tree}" "${zip}"
        DEPENDS plugstall_pack ${sampleFiles} ${arg_CHANGES}
        COMMENT "Making the sample product ${arg_NAME} (x${arg_SCALE})"
        VERBATIM)
    plugstall_own_generated_files (plugstall_sample_${arg_NAME}_x${arg_SCALE} "${zip}")
    set (${outVar} "${zip}" PARENT_SCOPE)
endfunction()

# Packs a product folder into a payload ZIP with plugstall_pack: a directory entry for every folder before
# what lies in it, "/" separators, a fixed order and fixed times, so the same folder gives the same bytes.
# The ZIP is made again whenever a file or folder in it changes, appears or goes. Sets outVar to the ZIP.
# ZIP names the output (default: <build>/product/<folder name>.zip).
function (plugstall_pack_product outVar folder)
    cmake_parse_arguments (arg "" "ZIP" "" ${ARGN})
    get_filename_component (folder "${folder}" ABSOLUTE)
    get_filename_component (folderName "${folder}" NAME)

    set (zip "${arg_ZIP}")

    if (NOT zip)
        set (zip "${CMAKE_BINARY_DIR}/product/${folderName}.zip")
    endif()

    # Folders count too: an empty one added or removed changes the payload. Links are packed as links, so
    # what they point to is no input (and may not even exist here).
    file (GLOB_RECURSE entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${folder}/*")
    set (inputs "${folder}")

    foreach (entry IN LISTS entries)
        if (NOT IS_SYMLINK "${entry}")
            list (APPEND inputs "${entry}")
        endif()
    endforeach()

    add_custom_command (
        OUTPUT "${zip}"
        COMMAND plugstall_pack pack "${folder}" "${zip}"
        DEPENDS plugstall_pack ${inputs}
        COMMENT "Packing the product folder ${folder}"
        VERBATIM)
    string (MAKE_C_IDENTIFIER "${folderName}" owner)
    plugstall_own_generated_files (plugstall_product_${owner} "${zip}")
    set (${outVar} "${zip}" PARENT_SCOPE)
endfunction()

# The payload of the product's installer: the folder PLUGSTALL_PRODUCT_DIR packed, or the ready ZIP
# PLUGSTALL_PAYLOAD, or else the sample product. Giving both is a configure error.
function (plugstall_choose_payload outVar)
    if (PLUGSTALL_PAYLOAD AND PLUGSTALL_PRODUCT_DIR)
        message (FATAL_ERROR "Give either PLUGSTALL_PAYLOAD (a ready ZIP) or PLUGSTALL_PRODUCT_DIR (a product "
                             "folder), not both: PLUGSTALL_PAYLOAD is \"${PLUGSTALL_PAYLOAD}\", PLUGSTALL_PRODUCT_DIR "
                             "is \"${PLUGSTALL_PRODUCT_DIR}\"")
    elseif (PLUGSTALL_PRODUCT_DIR)
        if (NOT IS_DIRECTORY "${PLUGSTALL_PRODUCT_DIR}")
            message (FATAL_ERROR "PLUGSTALL_PRODUCT_DIR \"${PLUGSTALL_PRODUCT_DIR}\" is not a folder")
        endif()

        plugstall_pack_product (zip "${PLUGSTALL_PRODUCT_DIR}")
    elseif (PLUGSTALL_PAYLOAD)
        if (NOT EXISTS "${PLUGSTALL_PAYLOAD}")
            message (FATAL_ERROR "PLUGSTALL_PAYLOAD \"${PLUGSTALL_PAYLOAD}\" does not exist")
        elseif (IS_DIRECTORY "${PLUGSTALL_PAYLOAD}")
            message (FATAL_ERROR "PLUGSTALL_PAYLOAD \"${PLUGSTALL_PAYLOAD}\" is a folder, not a ZIP file: "
                                 "give a product folder as PLUGSTALL_PRODUCT_DIR")
        endif()

        set (zip "${PLUGSTALL_PAYLOAD}")
    else()
        plugstall_make_sample_product (zip NAME Brivance SCALE 1)
    endif()

    set (${outVar} "${zip}" PARENT_SCOPE)
endfunction()
