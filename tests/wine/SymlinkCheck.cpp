// Console check for File::createSymbolicLink in the Windows build, run under Wine by tests/wine/run.sh:
// a link must be reported as made exactly when it exists and leads to its target.
//
//   plugstall_symlink_check <empty folder>
// Prints one line per case and exits 0 when every case is consistent.

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
    bool checkLink (const juce::String& name, const juce::File& target, const juce::File& link)
    {
        const auto reported = target.createSymbolicLink (link, true);
        const auto exists = link.isSymbolicLink();
        const auto leadsToTarget = exists && link.getLinkedTarget() == target;
        const auto consistent = reported == leadsToTarget && exists == leadsToTarget;

        std::cout << name << ": reported " << (reported ? "made" : "failed")
                  << ", link " << (exists ? "exists" : "absent")
                  << (leadsToTarget ? ", leads to its target" : "")
                  << (consistent ? "" : "  <- inconsistent") << std::endl;

        return consistent;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: plugstall_symlink_check <empty folder>" << std::endl;
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto targetFile = folder.getChildFile ("target.txt");
    const auto targetFolder = folder.getChildFile ("targetFolder");

    if (! folder.createDirectory() || ! targetFile.replaceWithText ("target") || ! targetFolder.createDirectory())
    {
        std::cerr << "cannot prepare " << folder.getFullPathName() << std::endl;
        return 2;
    }

    auto ok = checkLink ("file link", targetFile, folder.getChildFile ("fileLink.txt"));
    ok = checkLink ("folder link", targetFolder, folder.getChildFile ("folderLink")) && ok;

    // A regular file where the link should go is never replaced.
    const auto occupied = folder.getChildFile ("occupied.txt");
    occupied.replaceWithText ("keep me");
    const auto refused = ! targetFile.createSymbolicLink (occupied, true) && occupied.loadFileAsString() == "keep me";
    std::cout << "occupied place: " << (refused ? "refused, file kept" : "replaced  <- wrong") << std::endl;

    return ok && refused ? 0 : 1;
}
