# Building blocks for embedding data in the program and for making installers around a payload ZIP.

set (PLUGSTALL_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

if (WIN32)
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)
endif()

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

# An object library holding a payload ZIP as chunks of 1,000,000 bytes, with getEmbeddedPayloadChunks().
# The chunk files are generated when the build runs, so a ZIP that is itself built (or changed) is picked up.
function (plugstall_embed_payload name zip)
    set (dir "${CMAKE_CURRENT_BINARY_DIR}/payloads/${name}")
    add_custom_command (
        OUTPUT "${dir}/PayloadChunks.S" "${dir}/PayloadChunks.cpp"
        COMMAND ${CMAKE_COMMAND} -DZIP=${zip} -DOUT_DIR=${dir}
                -DPROLOGUE=${PLUGSTALL_CMAKE_DIR}/EmbedPrologue.S.in
                -P "${PLUGSTALL_CMAKE_DIR}/EmbedPayload.cmake"
        DEPENDS "${zip}" "${PLUGSTALL_CMAKE_DIR}/EmbedPayload.cmake" "${PLUGSTALL_CMAKE_DIR}/EmbedPrologue.S.in"
        COMMENT "Embedding payload ${zip}"
        VERBATIM)
    add_library (${name} OBJECT "${dir}/PayloadChunks.S" "${dir}/PayloadChunks.cpp")
    target_link_libraries (${name} PRIVATE plugstall_core)
    set_source_files_properties ("${dir}/PayloadChunks.S" PROPERTIES OBJECT_DEPENDS "${zip}")
endfunction()

# One installer executable around the given payload ZIP.
function (plugstall_add_installer name zip)
    plugstall_embed_payload (${name}_payload "${zip}")
    add_executable (${name} WIN32 "${PROJECT_SOURCE_DIR}/app/Main.cpp")
    target_link_libraries (${name} PRIVATE ${name}_payload plugstall_core)

    if (WIN32)
        plugstall_add_windows_resources (${name})
    endif()
endfunction()

# Builds the sample product folder from payload/sample and packs it into a ZIP. SCALE multiplies the
# sizes of the generated plug-in binaries (1 gives about 3.5 MB, 7 about 25 MB).
function (plugstall_make_sample_product outVar)
    cmake_parse_arguments (arg "" "NAME;SCALE" "" ${ARGN})
    set (sampleDir "${PROJECT_SOURCE_DIR}/payload/sample")
    set (tree "${CMAKE_BINARY_DIR}/sample/${arg_NAME}-x${arg_SCALE}")
    set (zip "${CMAKE_BINARY_DIR}/sample/${arg_NAME}-x${arg_SCALE}.zip")
    file (GLOB_RECURSE sampleFiles CONFIGURE_DEPENDS "${sampleDir}/*")
    add_custom_command (
        OUTPUT "${zip}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${tree}"
        COMMAND plugstall_pack make-sample "${sampleDir}" "${tree}" ${arg_SCALE}
        COMMAND plugstall_pack pack "${tree}" "${zip}"
        DEPENDS plugstall_pack ${sampleFiles}
        COMMENT "Making the sample product ${arg_NAME} (x${arg_SCALE})"
        VERBATIM)
    set (${outVar} "${zip}" PARENT_SCOPE)
endfunction()
