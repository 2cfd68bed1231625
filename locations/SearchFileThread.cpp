#include "locations/SearchFileThread.h"

std::function<void (const juce::File&)> SearchFileThread::entryVisitedHookForTests;

//==============================================================================
SearchFileThread::InternalTimer::InternalTimer (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

SearchFileThread::InternalTimer::~InternalTimer()
{
    stopTimer();
}

void SearchFileThread::InternalTimer::timerCallback()
{
    stopTimer();

    if (callback != nullptr)
        callback();
}

//==============================================================================
SearchFileThread::SearchFileThread (juce::Array<juce::File>& resultsToFill, int kindToLookFor, const juce::File& folderToSearch,
                                    bool recursive, const juce::String& wildcard)
    : juce::ThreadWithProgressWindow ("Search for previously installed " + wildcard + ", please wait",
                                      false, true, 10000, "Cancel", nullptr),
      searchFolder (folderToSearch),
      results (&resultsToFill),
      whatToLookFor (kindToLookFor),
      searchRecursively (recursive)
{
    patterns.addTokens (wildcard, ";,", "\"'");
    patterns.trim();
    patterns.removeEmptyStrings();
}

SearchFileThread::~SearchFileThread() = default;

void SearchFileThread::run()
{
    setProgress (1.0);

    for (auto& entry : juce::RangedDirectoryIterator (searchFolder, searchRecursively, "*", whatToLookFor))
    {
        setStatusMessage (juce::String (visitedCount));

        auto file = entry.getFile();

        if (entryVisitedHookForTests != nullptr)
            entryVisitedHookForTests (file);

        auto name = file.getFileName();

        for (auto& pattern : patterns)
        {
            if (name.matchesWildcard (pattern, true))
            {
                results->add (file);
                break;
            }
        }

        ++visitedCount;

        if (threadShouldExit())
            break;
    }
}

//==============================================================================
int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool searchRecursively, const juce::String& wildcard)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto sizeBefore = results.size();

    {
        SearchFileThread thread (results, whatToLookFor, folder, searchRecursively, wildcard);

        // Short searches should not flash a window: it stays modal but transparent for the first second.
        juce::Component::SafePointer<juce::Component> window (thread.getAlertWindow());

        if (window != nullptr)
            window->setAlpha (0.0f);

        SearchFileThread::InternalTimer reveal ([window]
                                                {
                                                    if (window != nullptr)
                                                        window->setAlpha (1.0f);
                                                });
        reveal.startTimer (1000);

        // A cancelled search simply returns what was found until then.
        thread.runThread (juce::Thread::Priority::normal);
        reveal.stopTimer();
    }

    return results.size() - sizeBefore;
}

bool isVst3Bundle (const juce::File& folder)
{
    return folder.isDirectory()
        && folder.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (folder.getFileName()).existsAsFile();
}
