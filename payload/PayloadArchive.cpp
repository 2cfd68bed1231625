#include "payload/PayloadArchive.h"

namespace payload
{
    std::unique_ptr<juce::InputStream> openEntry (juce::ZipFile* archive, const juce::String& entryName)
    {
        if (archive == nullptr)
            return {};

        for (int i = 0; i < archive->getNumEntries(); ++i)
            if (archive->getEntry (i)->filename == entryName)
                return std::unique_ptr<juce::InputStream> (archive->createStreamForEntry (i));

        return {};
    }

    juce::String readText (juce::ZipFile* archive, const juce::String& entryName)
    {
        if (auto stream = openEntry (archive, entryName))
            return stream->readEntireStreamAsString();

        return {};
    }

    bool hasFolder (const juce::ZipFile* archive, const juce::String& prefix)
    {
        if (archive == nullptr)
            return false;

        for (int i = 0; i < archive->getNumEntries(); ++i)
            if (archive->getEntry (i)->filename.startsWith (prefix))
                return true;

        return false;
    }
}
