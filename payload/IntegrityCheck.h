#pragma once

#include "wizard/MainContentComponent.h"

#include <atomic>

/**
    Reads every archive entry to its end and compares it with its stored size and CRC-32, on a thread of its
    own that starts with the window, so that a product of a gigabyte is checked while the user reads the
    licence. It opens an archive of its own over the payload's bytes: juce::ZipFile's streams share state
    with their archive, and the message thread reads the wizard's archive meanwhile. Where no thread can be
    made for it, it runs when it is waited for, on the waiting thread. Destroying it stops the thread within
    one block.
*/
class MainContentComponent::IntegrityCheck final : private juce::Thread
{
public:
    explicit IntegrityCheck (PayloadBytes bytesToCheck);
    ~IntegrityCheck() override;

    bool isFinished() const noexcept { return finished.load (std::memory_order_acquire); }

    /** The part of the stored bytes checked so far, 0 to 1. */
    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }

    /** Once finished: the first entry, in archive order, that is not what its record says; empty when every
        entry is sound. */
    juce::String getDamagedEntry() const;

    /** False where the system gave it no thread (a 32-bit process with a large image has little address
        space left for one): then runHere does the work. */
    bool hasItsOwnThread() const noexcept { return hasThread; }

    /** Someone waits for the result now: the check's thread, started below the message thread, goes on at
        normal priority. */
    void markWaitedFor() noexcept { waitedFor.store (true, std::memory_order_relaxed); }

    /** Without a thread of its own: runs the check on the calling thread, calling keepGoing after every
        block; when that returns false the check stops unfinished, and a later call starts it again. */
    void runHere (const std::function<bool()>& keepGoing);

    /** Called on the check's thread after each block it reads, so that a test can hold the check up. */
    static void setBlockHookForTests (std::function<void()> hook);

    /** While true, the checks made get no thread, as where the system has none to give. */
    static void refuseThreadsForTests (bool refuse);

private:
    void run() override;
    bool check (const std::function<bool()>& keepGoing);

    const PayloadBytes bytes;
    bool hasThread = false;
    std::atomic<bool> waitedFor { false };
    std::atomic<bool> finished { false };
    std::atomic<float> progress { 0.0f };
    juce::String damagedEntry; // written before finished is set, read only after

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntegrityCheck)
};
