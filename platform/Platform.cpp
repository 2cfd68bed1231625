#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#include <juce_events/juce_events.h>

// What the installer decides the same way on every system; each system's own answers are in
// Platform_windows.cpp and Platform_linux.cpp.
namespace platform
{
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

        return native::readReparseTag (file);
    }
}

bool isLinkReparseTag (juce::uint32 reparseTag)
{
    return reparseTag == native::reparseTagSymbolicLink || reparseTag == native::reparseTagJunction;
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
    keepAnswering();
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

    keepAnswering();
    auto worked = true;

    if (recursive && file.isDirectory())
        for (auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
            worked = setReadOnly (child, readOnly, true) && worked;

    return file.setReadOnly (readOnly, false) && worked;
}

namespace
{
    // Well inside the 100 ms after which a person sees a window hang, and rare enough to cost nothing.
    constexpr juce::uint32 answerIntervalMs = 20;

    // Batches, not a loop until nothing waits: a stream of repaints must not keep the work from going on.
    constexpr int maxBatchesPerServe = 64;
}

void dispatchPendingMessages()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return;

    // What is dispatched may itself do long work that serves the loop: it is not served inside itself.
    static bool dispatching = false;

    if (dispatching)
        return;

    const juce::ScopedValueSetter<bool> inside (dispatching, true);

    for (int i = 0; i < maxBatchesPerServe && native::dispatchWaitingMessages(); ++i)
    {
    }
}

void keepAnswering()
{
    static juce::uint32 lastServed = 0;
    auto now = juce::Time::getMillisecondCounter();

    if (now - lastServed < answerIntervalMs)
        return;

    dispatchPendingMessages();
    lastServed = juce::Time::getMillisecondCounter();
}

} // namespace platform

