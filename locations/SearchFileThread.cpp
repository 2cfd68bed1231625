#include "locations/SearchFileThread.h"

#include "app/QuitRequests.h"
#include "platform/Platform.h"

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <sys/stat.h>
#endif

std::function<void (const juce::String&)> SearchFileThread::entryVisitedHookForTests;

namespace
{
    /** Receives the full path and the name of an entry; returns false to end the walk. */
    using EntryVisitor = std::function<bool (const juce::String& path, const juce::String& name)>;

   #if JUCE_WINDOWS
    bool walkFolder (const juce::File& folder, bool recursive, bool followLinks, int whatToLookFor, const EntryVisitor& visit)
    {
        // Each folder before its content, as JUCE's recursive iterator gives them; but which folders are
        // links is the platform's call, since JUCE takes every reparse point for one (a cloud-synced folder
        // too, whose files would then be neither counted nor removed).
        for (auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            auto file = entry.getFile();
            auto isFolder = entry.isDirectory();

            if ((whatToLookFor & (isFolder ? juce::File::findDirectories : juce::File::findFiles)) != 0
                && ! visit (file.getFullPathName(), file.getFileName()))
                return false;

            if (isFolder && recursive && (followLinks || ! platform::isLink (file))
                && ! walkFolder (file, recursive, followLinks, whatToLookFor, visit))
                return false;
        }

        return true;
    }
   #else
    /** The entries in the order juce::RangedDirectoryIterator gives them (each folder before its content,
        links followed unless asked not to, names of dots only skipped), but each entry's kind comes from the
        listing itself. JUCE's iterator asks the file system for every entry's details, which costs several
        times the walk. */
    bool walkFolder (const juce::String& folderPath, bool recursive, bool followLinks, int whatToLookFor,
                     const EntryVisitor& visit)
    {
        auto* dir = opendir (folderPath.toRawUTF8());

        if (dir == nullptr)
            return true;

        auto prefix = juce::File::addTrailingSeparator (folderPath);
        auto keepGoing = true;

        while (keepGoing)
        {
            auto* entry = readdir (dir);

            if (entry == nullptr)
                break;

            auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));

            if (name.containsOnly ("."))
                continue;

            auto path = prefix + name;
            auto isFolder = entry->d_type == DT_DIR;
            auto isLink = entry->d_type == DT_LNK;

            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info;

                if (lstat (path.toRawUTF8(), &info) == 0)
                {
                    isLink = S_ISLNK (info.st_mode);
                    isFolder = S_ISDIR (info.st_mode);
                }
            }

            if (isLink)
            {
                struct stat info;
                isFolder = stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
                isLink = platform::isLink (juce::File (path));
            }

            if ((whatToLookFor & (isFolder ? juce::File::findDirectories : juce::File::findFiles)) != 0)
                keepGoing = visit (path, name);

            if (keepGoing && isFolder && recursive && (followLinks || ! isLink))
                keepGoing = walkFolder (path, recursive, followLinks, whatToLookFor, visit);
        }

        closedir (dir);
        return keepGoing;
    }

    bool walkFolder (const juce::File& folder, bool recursive, bool followLinks, int whatToLookFor, const EntryVisitor& visit)
    {
        return walkFolder (folder.getFullPathName(), recursive, followLinks, whatToLookFor, visit);
    }
   #endif
}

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

SearchFileThread::~SearchFileThread()
{
    // The walk uses this object's members, so it has to end before they go, not in the base destructor.
    stopThread (10000);
}

void SearchFileThread::run()
{
    setProgress (1.0);

    auto wholeTree = walkFolder (searchFolder, searchRecursively, followLinks, whatToLookFor,
                                 [this] (const juce::String& path, const juce::String& name)
    {
        setStatusMessage (juce::String (visitedCount));

        if (entryVisitedHookForTests != nullptr)
            entryVisitedHookForTests (path);

        for (auto& pattern : patterns)
        {
            if (name.matchesWildcard (pattern, true))
            {
                results->add (juce::File (path));
                break;
            }
        }

        ++visitedCount;
        return ! threadShouldExit();
    });

    walkCompleted = wholeTree;
}

void SearchFileThread::threadComplete (bool)
{
    windowClosed = true;
}

bool SearchFileThread::walkHere()
{
    run();
    return walkCompleted;
}

bool SearchFileThread::runToTheEnd (OnQuit onQuit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isQuitRequested())
        return false;

    launchThread (juce::Thread::Priority::normal);

    while (! windowClosed)
    {
        if (isQuitRequested())
        {
            if (auto* window = getAlertWindow())
            {
                window->exitModalState (0);
                window->setVisible (false);
            }

            if (onQuit == OnQuit::stop)
            {
                stopThread (10000);
                return false;
            }

            // A walk of the biggest library takes seconds, not longer: nothing is left to answer.
            waitForThreadToExit (-1);
            return walkCompleted;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return walkCompleted;
}

//==============================================================================
int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool searchRecursively, const juce::String& wildcard)
{
    auto sizeBefore = results.size();
    searchWholeTree (results, whatToLookFor, folder, searchRecursively, wildcard, true);
    return results.size() - sizeBefore;
}

bool searchWholeTree (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                      bool searchRecursively, const juce::String& wildcard, bool followLinks, SearchFileThread::OnQuit onQuit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Nothing may open a window or a modal loop once the program is on its way out.
    if (isQuitRequested())
    {
        if (onQuit == SearchFileThread::OnQuit::stop)
            return false;

        SearchFileThread thread (results, whatToLookFor, folder, searchRecursively, wildcard);
        thread.followLinks = followLinks;
        return thread.walkHere();
    }

    auto wholeTree = false;

    {
        SearchFileThread thread (results, whatToLookFor, folder, searchRecursively, wildcard);
        thread.followLinks = followLinks;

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

        wholeTree = thread.runToTheEnd (onQuit);
        reveal.stopTimer();
    }

    return wholeTree;
}

bool isVst3Bundle (const juce::File& folder)
{
    // A bundle of either bitness: the 32-bit row installs bundles that hold only the x86 binary.
    auto contents = folder.getChildFile ("Contents");

    return folder.isDirectory()
        && (contents.getChildFile ("x86_64-win").getChildFile (folder.getFileName()).existsAsFile()
            || contents.getChildFile ("x86-win").getChildFile (folder.getFileName()).existsAsFile());
}
