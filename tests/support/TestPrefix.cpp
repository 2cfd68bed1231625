/*
 * Makes a throwaway HOME and Wine prefix on disk, points this process at them, and on destruction
 * puts the old environment back before deleting the tree. The environment belongs to the whole
 * process, so overlapping objects must end in the reverse order of their creation, or the wrong
 * values come back. Code that reads HOME or WINEPREFIX sees the test's folders only after the
 * constructor has run.
 */
#include "support/TestPrefix.h"

#include "platform/Platform.h"

#include <cstdlib>

TestPrefix::TestPrefix (Arch arch)
{
    root = juce::File::createTempFile ("plugstall-test");
    root.createDirectory();
    home = root.getChildFile ("home");
    prefix = root.getChildFile ("wine");
    driveC = prefix.getChildFile ("drive_c");
    home.createDirectory();
    driveC.createDirectory();

    if (arch == Arch::win32)
        prefix.getChildFile ("system.reg").replaceWithText ("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n");
    else
        prefix.getChildFile ("system.reg").replaceWithText ("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n");

    oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // Asked apart from the value, because an unset variable and an empty one both read as an empty
    // string; the destructor unsets the first and sets the second.
    hadPrefix = std::getenv ("WINEPREFIX") != nullptr;
    oldPrefix = juce::SystemStats::getEnvironmentVariable ("WINEPREFIX", {});

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("WINEPREFIX", prefix.getFullPathName().toRawUTF8(), 1);
}

TestPrefix::~TestPrefix()
{
    setenv ("HOME", oldHome.toRawUTF8(), 1);

    if (hadPrefix)
        setenv ("WINEPREFIX", oldPrefix.toRawUTF8(), 1);
    else
        unsetenv ("WINEPREFIX");

    // Packages are left read-only by installations; make them writable so the whole tree goes. (JUCE's own
    // recursive form would follow links, and some tests make link loops.)
    platform::setReadOnly (root, false, true);
    root.deleteRecursively();
}

juce::File TestPrefix::userAppData() const
{
    return driveC.getChildFile ("users").getChildFile (juce::SystemStats::getLogonName())
                 .getChildFile ("AppData").getChildFile ("Roaming");
}

juce::StringArray TestPrefix::environment() const
{
    return { "HOME=" + home.getFullPathName(), "WINEPREFIX=" + prefix.getFullPathName() };
}
