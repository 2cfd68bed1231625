#include "app/PlugstallApplication.h"
#include "platform/Platform.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (PlugstallApplication)

#if JUCE_WINDOWS
JUCE_MAIN_FUNCTION_DEFINITION
#else
int main (int argc, char* argv[])
{
    // Without a display JUCE would crash on its first window; say why and stop instead.
    juce::String reason;

    if (! platform::canOpenDisplay (reason))
    {
        std::cerr << reason << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
#endif
