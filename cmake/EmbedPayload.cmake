# Runs at build time: splits ZIP into chunks of 1,000,000 bytes for the assembler and writes the C++ table.
# Inputs: ZIP, OUT_DIR, PROLOGUE.
set (chunkSize 1000000)
file (SIZE "${ZIP}" total)
if (total EQUAL 0)
    message (FATAL_ERROR "The payload ${ZIP} is empty")
endif()
math (EXPR count "(${total} + ${chunkSize} - 1) / ${chunkSize}")
math (EXPR last "${total} - (${count} - 1) * ${chunkSize}")

file (READ "${PROLOGUE}" asm)
# One section for all chunks, so that they lie one after the other in the program and the installer opens
# them where they are, without joining them in memory (a section per chunk would not do: the Windows linker
# orders .rdata$ sections by name, chunk 10 before chunk 2).
string (APPEND asm "DATA_SECTION(plugstallPayload)\n")
set (decls "")
set (table "")
math (EXPR lastIndex "${count} - 1")
foreach (i RANGE ${lastIndex})
    math (EXPR offset "${i} * ${chunkSize}")
    if (i EQUAL lastIndex)
        set (len ${last})
    else()
        set (len ${chunkSize})
    endif()
    string (APPEND asm "    .global SYM(plugstallPayload${i})\nSYM(plugstallPayload${i}):\n    .incbin \"${ZIP}\", ${offset}, ${len}\n")
    string (APPEND decls "extern \"C\" const unsigned char plugstallPayload${i}[];\n")
    string (APPEND table "    plugstallPayload${i},\n")
endforeach()

file (WRITE "${OUT_DIR}/PayloadChunks.S" "${asm}")
file (WRITE "${OUT_DIR}/PayloadChunks.cpp"
"// Generated from ${ZIP}\n#include \"payload/EmbeddedPayload.h\"\n\n${decls}
namespace
{
    constexpr int numPayloadChunks = ${count};
    constexpr int lastPayloadChunkSize = ${last};

    const unsigned char* const payloadChunks[numPayloadChunks] = {
${table}    };
}

juce::Array<PayloadChunk> getEmbeddedPayloadChunks()
{
    juce::Array<PayloadChunk> chunks;

    for (int i = 0; i < numPayloadChunks; ++i)
        chunks.add ({ payloadChunks[i], i == numPayloadChunks - 1 ? (size_t) lastPayloadChunkSize : (size_t) payloadChunkSize });

    return chunks;
}
")
