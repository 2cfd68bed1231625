#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** Walks a folder tree for names matching a wildcard, on its own thread, behind a modal progress window
    that stays invisible for the first second. */
class SearchFileThread final : public juce::ThreadWithProgressWindow
{
public:
    /** What a quit does to a search: a search before anything changes stops, while a removal that is under
        way finishes its row, so its search runs to the end, without the window. */
    enum class OnQuit
    {
        stop,
        finishWithoutWindow
    };

    /** Fires once, then stops itself. */
    class InternalTimer final : public juce::Timer
    {
    public:
        explicit InternalTimer (std::function<void()> callbackToUse);
        ~InternalTimer() override;

        void timerCallback() override;

        std::function<void()> callback;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalTimer)
    };

    SearchFileThread (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& searchFolder,
                      bool searchRecursively, const juce::String& wildcard);
    ~SearchFileThread() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** Runs the walk behind the modal window until it ends, the user cancels it or a quit is requested.
        Once JUCE has taken up a quit, its loops return at once without running the timer that would close
        the window, so runThread() would wait for ever: this loop closes the window itself, and then stops
        the walk or waits for it, as onQuit says. No walk starts once a quit has been requested. True only
        when the walk went through the whole tree. */
    bool runToTheEnd (OnQuit onQuit = OnQuit::stop);

    /** The walk on the calling thread, with no window: for a removal that finishes after a quit. */
    bool walkHere();

    /** Called on the search thread with the full path of every entry the walk visits, before it is matched. Tests set it to
        slow a walk down or to watch it; it must be set or cleared only while no search runs. */
    static std::function<void (const juce::String& path)> entryVisitedHookForTests;

    int visitedCount = 0;
    juce::File searchFolder;
    juce::Array<juce::File>* results = nullptr;
    int whatToLookFor = juce::File::findFiles;
    bool searchRecursively = true;
    juce::StringArray patterns;

    /** Whether the walk enters links to folders. A link is always reported as the kind of entry it
        points at; removals never walk through one. */
    bool followLinks = true;

private:
    std::atomic<bool> walkCompleted { false };
    bool windowClosed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFileThread)
};

/** Searches on a worker thread behind a modal window; returns how many matches it appended. A cancelled
    search returns what it found until then, and none starts once a quit has been requested. Message
    thread only. */
int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool searchRecursively, const juce::String& wildcard);

/** The same search, saying whether it covered the whole tree: false when the user cancelled it, or a quit
    cut it short or kept it from starting (with OnQuit::stop). A removal must not act on a list that is short
    for that reason. */
bool searchWholeTree (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                      bool searchRecursively, const juce::String& wildcard, bool followLinks,
                      SearchFileThread::OnQuit onQuit = SearchFileThread::OnQuit::stop);

/** True for a folder holding Contents/x86_64-win/<its own name> or Contents/x86-win/<its own name> as a file. */
bool isVst3Bundle (const juce::File& folder);
