// Removal through links in the Windows build, run under Wine by tests/wine/link-removal.sh: the content
// library's removal and the removal of a package folder that is itself a link must remove links as links
// and leave what they lead to alone. The script makes the folders and links from the Linux side (Wine 8
// cannot make links itself, and shows a Unix link to a folder as a directory link) and checks the user's
// files afterwards.
//
//   plugstall_link_removal_check <folder holding Library.Brivance> <folder holding Brivance.aaxplugin>
// Runs the two rows' uninstallation on the sample product; prints one line per row and exits 0 when both
// succeeded without a box.

#include "app/MyLookAndFeel.h"
#include "locations/PluginLocationInstaller.h"

#include <iostream>

namespace
{
    /** Closes any box but the search window, and remembers it: the removal must not need to ask. */
    struct BoxWatch final : private juce::Timer
    {
        BoxWatch() { startTimer (50); }
        ~BoxWatch() override { stopTimer(); }

        void timerCallback() override
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (box == nullptr || box->getName().startsWith ("Search for previously installed"))
                return;

            boxes.add (box->getName());
            box->exitModalState (0);
        }

        juce::StringArray boxes;
    };
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: plugstall_link_removal_check <library parent> <package parent>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto ok = true;

    {
        MainContentComponent wizard ("", &lookAndFeel);
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const std::pair<juce::String, juce::File> rows[] = { { "ContentLibrary", cwd.getChildFile (argv[1]) },
                                                             { "AAX_64", cwd.getChildFile (argv[2]) } };

        for (auto& [suffix, folder] : rows)
        {
            MainContentComponent::PluginLocationInstaller* row = nullptr;

            for (auto* installer : wizard.installers)
                if (installer->getLocationKeySuffix() == suffix)
                    row = installer;

            if (row == nullptr)
            {
                std::cout << suffix << ": no such row in the payload" << std::endl;
                ok = false;
                continue;
            }

            row->folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);
            row->enableToggle.setToggleState (true, juce::dontSendNotification);

            BoxWatch watch;
            auto removed = row->uninstall();

            std::cout << suffix << ": " << row->getTargetFile().getFullPathName()
                      << (removed ? " removed" : " NOT removed")
                      << (watch.boxes.isEmpty() ? juce::String() : ", boxes: " + watch.boxes.joinIntoString (", "))
                      << std::endl;

            ok = ok && removed && watch.boxes.isEmpty();
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
