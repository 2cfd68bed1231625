// The fuzz targets bring their own archives; the library still names an embedded payload.
#include "payload/EmbeddedPayload.h"

juce::Array<PayloadChunk> getEmbeddedPayloadChunks()
{
    return {};
}
