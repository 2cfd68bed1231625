#include "payload/EmbeddedPayload.h"

#include <cstdint>

bool arePayloadChunksAdjacent (const juce::Array<PayloadChunk>& chunks)
{
    // Compared as addresses: the arrays are separate objects, and the build only arranges that they follow
    // one another.
    for (int i = 1; i < chunks.size(); ++i)
        if (reinterpret_cast<std::uintptr_t> (chunks[i - 1].data) + chunks[i - 1].size
            != reinterpret_cast<std::uintptr_t> (chunks[i].data))
            return false;

    return true;
}

PayloadBytes joinPayloadChunks (const juce::Array<PayloadChunk>& chunks, juce::MemoryOutputStream& joined)
{
    size_t total = 0;

    for (auto& chunk : chunks)
        total += chunk.size;

    if (chunks.isEmpty() || total == 0)
        return {};

    if (arePayloadChunksAdjacent (chunks))
        return { chunks.getFirst().data, total };

    // The stream would otherwise grow by at most a megabyte at a time, copying the whole block on each step.
    joined.preallocate (total);

    for (auto& chunk : chunks)
        joined.write (chunk.data, chunk.size);

    return { joined.getData(), joined.getDataSize() };
}
