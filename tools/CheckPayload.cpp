// Build-time tool: checks a payload ZIP before it is built into an installer, with the installer's own
// archive code, and reports everything that would fail on the user's machine.
//
//   plugstall_check [--allow-broken] <zip>
//
// Exit code 1 when it finds errors (0 with --allow-broken: the findings are printed and the build goes on)
// or the payload is larger than the installer carries, 2 when the ZIP cannot be read at all.

#include "tools/PayloadCheck.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: plugstall_check [--allow-broken] <payload zip>" << std::endl;
        return 2;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto allowBroken = args.contains ("--allow-broken");
    args.removeString ("--allow-broken");

    if (args.size() != 1)
        return usage();

    auto zipFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    // Measured before anything is read: no setting builds a payload that Windows would not load.
    if (auto tooLarge = payload::describeOversizedPayload (zipFile.getSize()); tooLarge.isNotEmpty())
    {
        std::cout << "plugstall_check: " << zipFile.getFullPathName() << ": " << tooLarge << std::endl;
        return 1;
    }

    juce::MemoryBlock zip;

    if (! zipFile.existsAsFile() || ! zipFile.loadFileAsData (zip))
    {
        std::cerr << "plugstall_check: cannot read " << zipFile.getFullPathName() << std::endl;
        return 2;
    }

    auto findings = payload::checkPayload (zip);
    int errors = 0, warnings = 0;

    for (auto& finding : findings)
    {
        if (finding.isError())
            ++errors;
        else if (finding.isWarning())
            ++warnings;

        std::cout << finding.toString() << std::endl;
    }

    if (findings.empty())
        return 0;

    juce::String summary;
    summary << "plugstall_check: " << zipFile.getFullPathName() << ": " << errors << (errors == 1 ? " error, " : " errors, ")
            << warnings << (warnings == 1 ? " warning" : " warnings");

    if (errors == 0)
        summary << "; the build goes on";
    else if (allowBroken)
        summary << "; the build goes on because broken payloads are allowed for it";
    else
        summary << "; the build stops (PLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON builds it regardless)";

    std::cout << summary << std::endl;
    return errors > 0 && ! allowBroken ? 1 : 0;
}
