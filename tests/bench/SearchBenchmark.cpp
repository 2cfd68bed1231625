// Walks a generated folder tree with findFilesWithProgress and with find(1) in the same run, and prints
// the times and their ratio. Needs a display (the search runs behind its modal window).
#include "locations/SearchFileThread.h"
#include "platform/Platform.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include <X11/Xlib.h> // last: its macros clash with names in the headers above

namespace
{
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    struct Tree
    {
        juce::File root;
        int entries = 0;
        int copies = 0;
    };

    // 50 hosts × 20 vendors × 100 files, plus the folders: about 102,000 entries. A copy of the product
    // sits in every tenth vendor folder, in alternating letter case.
    Tree makeTree (const juce::File& root, const juce::String& productFile)
    {
        Tree tree { root, 0, 0 };
        root.createDirectory();

        for (int host = 0; host < 50; ++host)
        {
            auto hostFolder = root.getChildFile ("Host " + juce::String (host));
            hostFolder.createDirectory();
            ++tree.entries;

            for (int vendor = 0; vendor < 20; ++vendor)
            {
                auto vendorFolder = hostFolder.getChildFile ("Vendor" + juce::String (vendor));
                vendorFolder.createDirectory();
                ++tree.entries;

                for (int i = 0; i < 100; ++i)
                {
                    vendorFolder.getChildFile ("Plugin" + juce::String (i) + ".dll").create();
                    ++tree.entries;
                }

                if ((host * 20 + vendor) % 10 == 0)
                {
                    auto name = tree.copies % 2 == 0 ? productFile : productFile.toUpperCase();
                    vendorFolder.getChildFile (name).create();
                    ++tree.entries;
                    ++tree.copies;
                }
            }
        }

        return tree;
    }

    double millisecondsSince (juce::int64 start)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
    }

    double timeFind (const Tree& tree, const juce::String& name, int& found)
    {
        auto start = juce::Time::getHighResolutionTicks();
        juce::ChildProcess find;

        if (! find.start (juce::StringArray { "find", tree.root.getFullPathName(), "-iname", name }))
            return -1.0;

        auto output = find.readAllProcessOutput();
        find.waitForProcessToFinish (60000);
        auto elapsed = millisecondsSince (start);
        found = juce::StringArray::fromLines (output.trim()).size();
        return elapsed;
    }

    double timeSearch (const Tree& tree, const juce::String& name, int& found)
    {
        juce::Array<juce::File> results;
        auto start = juce::Time::getHighResolutionTicks();
        found = findFilesWithProgress (results, juce::File::findFiles, tree.root, true, name);
        return millisecondsSince (start);
    }

    // The same search with a stamp at every entry: how long the walk itself took on the search thread,
    // the rest being the progress window's 100 ms polling for the thread's end.
    double timeWalkOnSearchThread (const Tree& tree, const juce::String& name)
    {
        juce::int64 lastEntry = 0;
        SearchFileThread::entryVisitedHookForTests = [&lastEntry] (const juce::String&)
        {
            lastEntry = juce::Time::getHighResolutionTicks();
        };

        juce::Array<juce::File> results;
        auto start = juce::Time::getHighResolutionTicks();
        findFilesWithProgress (results, juce::File::findFiles, tree.root, true, name);
        SearchFileThread::entryVisitedHookForTests = nullptr;
        return juce::Time::highResolutionTicksToSeconds (lastEntry - start) * 1000.0;
    }

    // What a walk with juce::RangedDirectoryIterator alone costs, for comparison.
    double timeIteratorAlone (const Tree& tree, const juce::String& name, int& found)
    {
        auto start = juce::Time::getHighResolutionTicks();
        found = 0;

        for (auto& entry : juce::RangedDirectoryIterator (tree.root, true, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().matchesWildcard (name, true))
                ++found;

        return millisecondsSince (start);
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }
}

int main (int argc, char* argv[])
{
    juce::String reason;

    if (! platform::canOpenDisplay (reason))
    {
        std::cerr << reason << std::endl;
        return 1;
    }

    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI juce;

    const int runs = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5;
    const juce::String name ("Brivance.dll");

    juce::TemporaryFile folder;
    std::cout << "Making the tree..." << std::endl;
    auto tree = makeTree (folder.getFile(), name);
    std::cout << "Tree: " << tree.entries << " entries, " << tree.copies << " copies of " << name << std::endl;

    std::vector<double> findTimes, searchTimes, walkTimes, iteratorTimes;
    int findFound = 0, searchFound = 0, iteratorFound = 0;

    // Once each to warm the caches, then alternating so that both see the same machine.
    timeFind (tree, name, findFound);
    timeSearch (tree, name, searchFound);

    for (int run = 0; run < runs; ++run)
    {
        findTimes.push_back (timeFind (tree, name, findFound));
        searchTimes.push_back (timeSearch (tree, name, searchFound));
        walkTimes.push_back (timeWalkOnSearchThread (tree, name));
        iteratorTimes.push_back (timeIteratorAlone (tree, name, iteratorFound));
    }

    auto findMs = median (findTimes);
    auto searchMs = median (searchTimes);
    auto walkMs = median (walkTimes);
    auto iteratorMs = median (iteratorTimes);

    std::cout << juce::String::formatted ("find -iname:                         %8.1f ms (median of %d), %d found\n", findMs, runs, findFound)
              << juce::String::formatted ("findFilesWithProgress:               %8.1f ms (median of %d), %d found\n", searchMs, runs, searchFound)
              << juce::String::formatted ("  of which the walk on its thread:   %8.1f ms (the rest is the window's polling)\n", walkMs)
              << juce::String::formatted ("juce::RangedDirectoryIterator walk:  %8.1f ms, %d found (for comparison)\n", iteratorMs, iteratorFound)
              << juce::String::formatted ("ratio findFilesWithProgress / find:  %.2f\n", searchMs / findMs);

    folder.getFile().deleteRecursively();
    return (findFound == tree.copies && searchFound == tree.copies) ? 0 : 1;
}
