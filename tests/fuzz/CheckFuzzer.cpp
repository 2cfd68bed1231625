// The build's payload check on any bytes: it must report, never crash, whatever a maker's tool wrote.
#include "tools/PayloadCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryBlock zip (data, size);

    for (auto& finding : payload::checkPayload (zip))
        finding.toString();

    return 0;
}
