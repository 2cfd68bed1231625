#include "platform/Platform.h"
#include "platform/PlatformNative.h"

#include <algorithm>
#include <juce_gui_basics/juce_gui_basics.h>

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

juce::String machine::getName (juce::uint16 value)
{
    switch (value)
    {
        case x86:   return "x86";
        case x64:   return "x64";
        case arm64: return "ARM64";
        default:    return "machine 0x" + juce::String::toHexString ((int) value).toUpperCase().paddedLeft ('0', 4);
    }
}

juce::String MachineInfo::describe() const
{
    return machine::getName (processMachine) + " process on " + machine::getName (nativeMachine) + " Windows";
}

MachineInfo decideMachine (const WowAnswers& answers)
{
    if (answers.hasIsWow64Process2)
    {
        auto native = answers.nativeMachine;
        auto process = answers.processMachine == machine::unknown ? native : answers.processMachine;

        if (native == machine::x64 || native == machine::arm64)
            return { true, native, process };

        if (native == machine::x86)
            return { false, native, process };

        if (native != machine::unknown)
            return { answers.isWow64Process, native, process };
    }

    // This program is built for x86 only: under WOW64 it runs on x64 Windows, else on x86 Windows.
    if (answers.isWow64Process)
        return { true, machine::x64, machine::x86 };

    return { false, machine::x86, machine::x86 };
}

namespace
{
    std::optional<WowAnswers>& wowAnswersOverride()
    {
        static std::optional<WowAnswers> answers;
        return answers;
    }
}

MachineInfo getMachine()
{
    if (auto& answers = wowAnswersOverride())
        return decideMachine (*answers);

    return decideMachine (native::readWowAnswers());
}

bool isOperatingSystem64Bit()
{
    return getMachine().isWindows64Bit;
}

void setWowAnswersOverrideForTests (std::optional<WowAnswers> answers)
{
    wowAnswersOverride() = answers;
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

bool isPlainFile (const juce::File& file)
{
    return ! isLink (file) && native::isPlainFile (file);
}

void setReparseTagOverrideForTests (std::function<juce::uint32 (const juce::File&)> tagOf)
{
    reparseTagOverride() = std::move (tagOf);
}

namespace
{
    using RestartManagerAnswer = std::function<std::optional<std::vector<RunningProgram>> (const juce::Array<juce::File>&)>;

    RestartManagerAnswer& restartManagerOverride()
    {
        static RestartManagerAnswer answer;
        return answer;
    }

    std::optional<std::vector<RunningProgram>> askRestartManager (const juce::Array<juce::File>& files)
    {
        if (auto& answer = restartManagerOverride())
            return answer (files);

        return native::listProgramsHoldingFiles (files);
    }
}

std::optional<std::vector<ProgramHoldingFiles>> findProgramsHoldingFiles (const juce::Array<juce::File>& files)
{
    std::vector<ProgramHoldingFiles> holders;

    if (files.isEmpty())
        return holders;

    // A session answers for all its files together. One session for all of them settles the usual case,
    // nothing held; only when some program holds one does each file get a session of its own, to tell
    // which program holds which.
    auto all = askRestartManager (files);

    if (! all.has_value())
        return std::nullopt;

    for (auto& program : *all)
        holders.push_back ({ program, files.size() == 1 ? files : juce::Array<juce::File>() });

    if (files.size() > 1 && ! holders.empty())
    {
        for (auto& file : files)
        {
            auto ofFile = askRestartManager ({ file });

            if (! ofFile.has_value())
                return std::nullopt;

            for (auto& program : *ofFile)
            {
                auto known = std::find_if (holders.begin(), holders.end(),
                                           [&] (const ProgramHoldingFiles& h) { return h.program == program; });

                // A program that opened the file between the two questions holds it all the same.
                if (known == holders.end())
                {
                    holders.push_back ({ program, {} });
                    known = std::prev (holders.end());
                }

                known->files.addIfNotAlreadyThere (file);
            }
        }

        // One that let go of its files in the meantime holds nothing any more.
        holders.erase (std::remove_if (holders.begin(), holders.end(),
                                       [] (const ProgramHoldingFiles& h) { return h.files.isEmpty(); }),
                       holders.end());
    }

    return holders;
}

void setRestartManagerOverrideForTests (RestartManagerAnswer answer)
{
    restartManagerOverride() = std::move (answer);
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

namespace
{
    int sessionEndBlocks = 0;

    std::function<void (const juce::String&, const juce::String&)>& sessionEndCallsRecorder()
    {
        static std::function<void (const juce::String&, const juce::String&)> recorder;
        return recorder;
    }
}

SessionEndBlock::SessionEndBlock (juce::Component& window, const juce::String& reason)
{
    ++sessionEndBlocks;

    // A window that is not on the screen (yet) has nothing that Windows could ask.
    if (auto* peer = window.getTopLevelComponent()->getPeer())
        windowHandle = peer->getNativeHandle();

    if (windowHandle == nullptr)
        return;

    if (auto& recorder = sessionEndCallsRecorder())
        recorder ("ShutdownBlockReasonCreate", reason);

    native::blockSessionEnd (windowHandle, reason);
}

SessionEndBlock::~SessionEndBlock()
{
    --sessionEndBlocks;

    if (windowHandle == nullptr)
        return;

    if (auto& recorder = sessionEndCallsRecorder())
        recorder ("ShutdownBlockReasonDestroy", {});

    native::allowSessionEnd (windowHandle);
}

bool isSessionEndBlocked()
{
    return sessionEndBlocks > 0;
}

void setSessionEndCallsRecorderForTests (std::function<void (const juce::String&, const juce::String&)> recorder)
{
    sessionEndCallsRecorder() = std::move (recorder);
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

    // The loop outside, once the work returns to it, must see a quit taken up here (a close request): JUCE
    // posts nothing after a quit, and the wake-up sent with the request may have been read here already,
    // so the outer loop would sleep for ever, the window open and dead.
    if (messageManager->hasStopMessageBeenSent())
        wakeMessageLoop();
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

