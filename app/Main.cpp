#include "app/PlugstallApplication.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (PlugstallApplication)

#if JUCE_WINDOWS
JUCE_MAIN_FUNCTION_DEFINITION

#if JUCE_MINGW
// A GUI program has no console for libstdc++'s default terminate handler, which names the uncaught
// exception there and needs the whole C++ demangler for it (about 50 KB). Ending is the same either way.
namespace __gnu_cxx
{
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx
#endif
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
