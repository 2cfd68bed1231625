#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#if JUCE_LINUX
 #include <unistd.h>
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

namespace platform
{
#if JUCE_WINDOWS

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation (type);
}

juce::File getDefaultProgramFiles64()
{
    return juce::File ("C:\\Program Files");
}

bool isOperatingSystem64Bit()
{
    return juce::SystemStats::isOperatingSystem64Bit();
}

juce::String getDriveRoot (const juce::File& file)
{
    return file.getFullPathName().substring (0, 3);
}

juce::String getVolumeLabel (const juce::File& file)
{
    return file.getVolumeLabel();
}

juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
{
    return options.getDefaultFile();
}

juce::File getDriveC()
{
    return juce::File ("C:\\");
}

bool canOpenDisplay (juce::String&)
{
    return true;
}

void wakeMessageLoop()
{
}

void fixWindowSize (juce::Component&)
{
}

#else

namespace
{
    juce::File getWinePrefix()
    {
        auto prefix = juce::SystemStats::getEnvironmentVariable ("WINEPREFIX", {});

        if (prefix.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (prefix);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".wine");
    }

    juce::File getUserProfile()
    {
        return getDriveC().getChildFile ("users").getChildFile (juce::SystemStats::getLogonName());
    }

    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }
}

juce::File getDriveC()
{
    return getWinePrefix().getChildFile ("drive_c");
}

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    switch (type)
    {
        case juce::File::globalApplicationsDirectory:
            return getDriveC().getChildFile (isOperatingSystem64Bit() ? "Program Files (x86)" : "Program Files");

        case juce::File::commonApplicationDataDirectory:
            return getDriveC().getChildFile ("ProgramData");

        case juce::File::userApplicationDataDirectory:
            return getUserProfile().getChildFile ("AppData").getChildFile ("Roaming");

        default:
            return juce::File::getSpecialLocation (type);
    }
}

juce::File getDefaultProgramFiles64()
{
    return getDriveC().getChildFile ("Program Files");
}

bool isOperatingSystem64Bit()
{
    // Wine writes this marker at the top of system.reg in prefixes made with WINEARCH=win32.
    juce::StringArray lines;
    getWinePrefix().getChildFile ("system.reg").readLines (lines);

    for (auto& line : lines)
        if (line.trim() == "#arch=win32")
            return false;

    return true;
}

juce::String getDriveRoot (const juce::File& file)
{
    return isInside (file, getDriveC()) ? "C:\\" : "Z:\\";
}

juce::String getVolumeLabel (const juce::File& file)
{
    if (! isInside (file, getDriveC()))
        return {};

    return getDriveC().getChildFile (".windows-label").loadFileAsString().trimEnd();
}

juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
{
    auto base = getSpecialLocation (options.commonToAllUsers ? juce::File::commonApplicationDataDirectory
                                                             : juce::File::userApplicationDataDirectory);

    auto folder = options.folderName.isNotEmpty() ? options.folderName : options.applicationName;
    auto name = options.applicationName;

    if (options.filenameSuffix.isNotEmpty())
        name << (options.filenameSuffix.startsWithChar ('.') ? "" : ".") << options.filenameSuffix;

    return base.getChildFile (folder).getChildFile (name);
}

void wakeMessageLoop()
{
    // A pipe of our own among the loop's file descriptors: once written, the loop's next poll returns
    // and it checks for the quit, which no posted message can do once the quit has been requested.
    static int wakePipe[2] = { -1, -1 };

    if (wakePipe[0] < 0)
    {
        if (pipe (wakePipe) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (wakePipe[0], [] (int fd)
        {
            char buffer[16];
            [[maybe_unused]] auto bytesRead = read (fd, buffer, sizeof (buffer));
        });
    }

    const char byte = 1;
    [[maybe_unused]] auto bytesWritten = write (wakePipe[1], &byte, 1);
}

void fixWindowSize (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    auto bounds = peer->getBounds();

    if (auto* hints = XAllocSizeHints())
    {
        // Position and size as JUCE gives them, plus the limits it drops.
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = hints->min_width = hints->max_width = bounds.getWidth();
        hints->height = hints->min_height = hints->max_height = bounds.getHeight();
        XSetWMNormalHints (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
        XFree (hints);
    }

    XFlush (display);
    XCloseDisplay (display);
}

bool canOpenDisplay (juce::String& reason)
{
    auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
    {
        reason = "Plugstall needs a graphical display, but DISPLAY is not set.";
        return false;
    }

    if (auto* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return true;
    }

    reason = "Plugstall needs a graphical display, but the display \"" + name + "\" cannot be opened.";
    return false;
}

#endif

namespace
{
    std::function<juce::int64 (const juce::File&)>& freeSpaceOverride()
    {
        static std::function<juce::int64 (const juce::File&)> figure;
        return figure;
    }
}

juce::int64 getBytesFreeOnVolume (const juce::File& file)
{
    if (auto& figure = freeSpaceOverride())
        return figure (file);

    return file.getBytesFreeOnVolume();
}

void setFreeSpaceOverrideForTests (std::function<juce::int64 (const juce::File&)> figure)
{
    freeSpaceOverride() = std::move (figure);
}

namespace
{
    // The tags of winnt.h, spelled out so that the rule builds and is tested everywhere.
    constexpr juce::uint32 reparseTagSymbolicLink = 0xA000000C; // IO_REPARSE_TAG_SYMLINK
    constexpr juce::uint32 reparseTagJunction = 0xA0000003;     // IO_REPARSE_TAG_MOUNT_POINT

    std::function<juce::uint32 (const juce::File&)>& reparseTagOverride()
    {
        static std::function<juce::uint32 (const juce::File&)> tagOf;
        return tagOf;
    }

    /** The reparse tag as Windows would report it; 0 for an entry that is no reparse point. */
    juce::uint32 getReparseTag (const juce::File& file)
    {
        if (auto& tagOf = reparseTagOverride())
            if (auto tag = tagOf (file); tag != 0)
                return tag;

       #if JUCE_WINDOWS
        auto path = file.getFullPathName();
        auto attributes = GetFileAttributesW (path.toWideCharPointer());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return 0;

        // The directory listing carries the tag, so the entry is not opened: opening a cloud placeholder
        // can make the system fetch it.
        WIN32_FIND_DATAW data {};
        auto handle = FindFirstFileW (path.toWideCharPointer(), &data);

        if (handle == INVALID_HANDLE_VALUE)
            return reparseTagSymbolicLink;

        FindClose (handle);

        // A reparse point whose tag cannot be told is taken for a link: entering a link could delete what it
        // leads to, while leaving a folder alone at worst fails to remove it.
        return data.dwReserved0 != 0 ? (juce::uint32) data.dwReserved0 : reparseTagSymbolicLink;
       #else
        return file.isSymbolicLink() ? reparseTagSymbolicLink : 0;
       #endif
    }
}

bool isLinkReparseTag (juce::uint32 reparseTag)
{
    return reparseTag == reparseTagSymbolicLink || reparseTag == reparseTagJunction;
}

bool isLink (const juce::File& file)
{
    return isLinkReparseTag (getReparseTag (file));
}

void setReparseTagOverrideForTests (std::function<juce::uint32 (const juce::File&)> tagOf)
{
    reparseTagOverride() = std::move (tagOf);
}

bool deleteRecursively (const juce::File& file)
{
    auto worked = true;

    if (file.isDirectory() && ! isLink (file))
        for (auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
            worked = deleteRecursively (child) && worked;

    return file.deleteFile() && worked;
}

bool setReadOnly (const juce::File& file, bool readOnly, bool recursive)
{
    // JUCE's recursive form enters links, and changing a link's mode changes what it points at: links
    // (and junctions) are left as they are, whatever they lead to.
    if (isLink (file))
        return true;

    auto worked = true;

    if (recursive && file.isDirectory())
        for (auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
            worked = setReadOnly (child, readOnly, true) && worked;

    return file.setReadOnly (readOnly, false) && worked;
}

} // namespace platform
