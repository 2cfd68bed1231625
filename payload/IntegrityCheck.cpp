#include "payload/IntegrityCheck.h"

#include "app/QuitRequests.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadIntegrity.h"
#include "platform/Platform.h"

namespace
{
    std::function<void()>& blockHookForTests()
    {
        static std::function<void()> hook;
        return hook;
    }

    std::atomic<bool> threadsRefusedForTests { false };

    bool isMetadataEntry (const juce::String& name)
    {
        if (name == payload::fullNameEntryName)
            return true;

        for (auto& required : payload::requiredMetadata)
            if (name == required.name)
                return true;

        return false;
    }
}

//==============================================================================
MainContentComponent::IntegrityCheck::IntegrityCheck (PayloadBytes bytesToCheck)
    : juce::Thread ("Payload check"),
      bytes (bytesToCheck)
{
    // Below the message thread, which draws the window and answers the user meanwhile (on Windows JUCE makes
    // this the lowest priority; run raises it once someone waits). Where the system gives no thread, the
    // check runs when it is waited for.
    hasThread = ! threadsRefusedForTests.load() && startThread (juce::Thread::Priority::low);
}

MainContentComponent::IntegrityCheck::~IntegrityCheck()
{
    stopThread (10000);
}

juce::String MainContentComponent::IntegrityCheck::getDamagedEntry() const
{
    return isFinished() ? damagedEntry : juce::String();
}

void MainContentComponent::IntegrityCheck::setBlockHookForTests (std::function<void()> hook)
{
    blockHookForTests() = std::move (hook);
}

void MainContentComponent::IntegrityCheck::refuseThreadsForTests (bool refuse)
{
    threadsRefusedForTests = refuse;
}

void MainContentComponent::IntegrityCheck::run()
{
    auto raised = false;

    check ([this, &raised]
    {
        // A user who waits should not wait on the lowest priority. JUCE 7.0.5's own Thread::setPriority
        // cannot do this on Windows: it hands the system the Thread object for the thread's handle.
        if (! raised && waitedFor.load (std::memory_order_relaxed))
        {
            platform::raiseCurrentThreadToNormalPriority();
            raised = true;
        }

        if (auto& hook = blockHookForTests())
            hook();

        return ! threadShouldExit();
    });
}

void MainContentComponent::IntegrityCheck::runHere (const std::function<bool()>& keepGoing)
{
    if (! isFinished())
        check (keepGoing);
}

bool MainContentComponent::IntegrityCheck::check (const std::function<bool()>& keepGoing)
{
    auto opened = payload::openArchive (bytes.data, bytes.size);

    if (opened != nullptr)
    {
        auto checksums = payload::readEntryChecksums (bytes.data, bytes.size, *opened);
        juce::int64 total = 0, done = 0;
        auto stopped = false;

        for (int i = 0; i < opened->getNumEntries(); ++i)
            total += opened->getEntry (i)->uncompressedSize;

        for (int i = 0; i < opened->getNumEntries(); ++i)
        {
            auto damage = payload::verifyEntry (*opened, i, checksums[(size_t) i], [&] (juce::int64 read)
            {
                progress.store ((float) juce::jlimit (0.0, 1.0, (double) (done + read) / (double) juce::jmax ((juce::int64) 1, total)),
                                std::memory_order_relaxed);

                stopped = ! keepGoing();
                return ! stopped;
            });

            if (stopped)
                return false;

            if (damage != payload::EntryDamage::none)
            {
                damagedEntry = opened->getEntry (i)->filename;
                break;
            }

            done += opened->getEntry (i)->uncompressedSize;
        }
    }

    progress.store (1.0f, std::memory_order_relaxed);
    finished.store (true, std::memory_order_release);
    return true;
}

//==============================================================================
bool MainContentComponent::checkMetadataIntegrity()
{
    // juce::ZipFile lists what the end record counts, and takes whatever bytes it finds for records: a
    // damaged directory would silently leave entries out. Proved whole before its list is trusted at all.
    if (auto damage = payload::findDirectoryDamage (payloadBytes.data, payloadBytes.size); damage.isNotEmpty())
    {
        setupLog << "The payload's directory is damaged: " << damage << "\n";
        reportDamagedPayload (payload::getDamagedDirectoryMessage());
        return false;
    }

    if (archive == nullptr)
        return true;

    // Small, and read at once by the constructor: checked before anything is taken from them.
    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto& name = archive->getEntry (i)->filename;

        if (isMetadataEntry (name)
            && payload::verifyEntry (*archive, i, archiveChecksums[(size_t) i]) != payload::EntryDamage::none)
        {
            reportDamagedPayload (payload::getDamagedPayloadMessage (name));
            return false;
        }
    }

    return true;
}

void MainContentComponent::reportDamagedPayload (const juce::String& message)
{
    payloadDamaged = true;

    if (! isQuitRequested())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, payload::damagedPayloadTitle, message, "OK");

    quitWithExitCode (payload::damagedPayloadExitCode);
}

bool MainContentComponent::waitForIntegrityCheck()
{
    if (integrityCheck == nullptr)
        return ! isQuitRequested();

    if (! integrityCheck->isFinished() && ! isQuitRequested())
    {
        integrityCheck->markWaitedFor();

        // Each step runs the message loop for 50 ms, so the window stays alive while it waits.
        showStatus ("Checking the installer for damage");
        progressComponent.setProgress (juce::jmin (0.99f, integrityCheck->getProgress()));

        if (integrityCheck->hasItsOwnThread())
        {
            while (! integrityCheck->isFinished() && ! isQuitRequested())
                progressComponent.setProgress (juce::jmin (0.99f, integrityCheck->getProgress()));
        }
        else
        {
            // No thread to wait for: the check runs here, and the window is served between its blocks
            // without waiting for anything, so that it answers as it does while waiting and the check
            // loses no time to it.
            integrityCheck->runHere ([this]
            {
                auto fraction = juce::jmin (0.99f, integrityCheck->getProgress());

                if (std::floor (fraction * 100.0f) != std::floor (progressComponent.progress * 100.0f))
                {
                    progressComponent.progress = fraction;
                    progressComponent.repaint();
                }

                platform::keepAnswering();
                return ! isQuitRequested();
            });
        }

        progressComponent.setProgress (1.0f);
        showStatus ({});
    }

    if (isQuitRequested())
        return false;

    auto damaged = integrityCheck->getDamagedEntry();

    if (damaged.isEmpty())
        return true;

    reportDamagedPayload (payload::getDamagedPayloadMessage (damaged));
    return false;
}
