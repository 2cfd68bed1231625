// Runs a fuzz target over its kept corpus without libFuzzer, each input once in name order, so the sanitized
// test build repeats every input the long runs (scripts/fuzz.sh) kept. ctest's timeout catches a hang.
#include <juce_events/juce_events.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    int replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        auto place = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        auto inputs = place.isDirectory() ? place.findChildFiles (juce::File::findFiles, false)
                                          : juce::Array<juce::File> { place };
        inputs.sort();

        for (const auto& input : inputs)
        {
            juce::MemoryBlock data;

            if (! input.loadFileAsData (data))
            {
                std::fprintf (stderr, "cannot read %s\n", input.getFullPathName().toRawUTF8());
                return 1;
            }

            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
            ++replayed;
        }
    }

    std::printf ("replayed %d inputs\n", replayed);

    // What a target made for the whole run (a message manager) goes as at the end of a JUCE program, so
    // the leak checks judge only what the inputs left behind.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();

    // An empty corpus would make the replay pass while testing nothing.
    return replayed > 0 ? 0 : 1;
}
