#include "wizard/MainContentComponent.h"

#include "app/MyLookAndFeel.h"
#include "payload/PayloadArchive.h"

void MainContentComponent::openPayload (const juce::Array<PayloadChunk>& payload)
{
    // The archive reads straight from the program's own bytes, or from payloadData when they had to be
    // joined; both live as long as this component. A payload with a name that is not valid UTF-8 counts as
    // no archive at all: the start-up checks then stop the program.
    payloadBytes = joinPayloadChunks (payload, payloadData);
    archive = payload::openArchive (payloadBytes.data, payloadBytes.size);

    if (archive != nullptr)
    {
        archiveChecksums = payload::readEntryChecksums (payloadBytes.data, payloadBytes.size, *archive);

        // Gathered first: appending to a juce::String copies the whole text each time, which for a library of
        // tens of thousands of files would take minutes.
        juce::MemoryOutputStream names;

        for (int i = 0; i < archive->getNumEntries(); ++i)
            names << archive->getEntry (i)->filename << "\n";

        setupLog << names.toUTF8();
    }
}

std::unique_ptr<juce::InputStream> MainContentComponent::openArchiveEntry (const juce::String& entryName) const
{
    return payload::openEntry (archive.get(), entryName);
}

juce::String MainContentComponent::readArchiveText (const juce::String& entryName) const
{
    return payload::readText (archive.get(), entryName);
}

bool MainContentComponent::hasArchiveFolder (const juce::String& prefix) const
{
    return payload::hasFolder (archive.get(), prefix);
}

void MainContentComponent::readProductMetadata()
{
    productName = readArchiveText (payload::productNameEntry.name);

    if (productName.isEmpty())
        reportStartupFailure (payload::productNameEntry.message, payload::productNameEntry.exitCode);

    fullName = readArchiveText (payload::fullNameEntryName);

    if (fullName.isEmpty())
        fullName = productName;

    productNameAdd = readArchiveText (payload::productNameAddEntry.name);

    if (productNameAdd.isEmpty())
        reportStartupFailure (payload::productNameAddEntry.message, payload::productNameAddEntry.exitCode);

    version = readArchiveText (payload::versionEntry.name);

    if (version.isEmpty())
        reportStartupFailure (payload::versionEntry.message, payload::versionEntry.exitCode);
}

void MainContentComponent::readLicenceText()
{
    licenceText = readArchiveText (payload::licenceEntry.name);

    if (licenceText.isEmpty())
        reportStartupFailure (payload::licenceEntry.message, payload::licenceEntry.exitCode);
}

void MainContentComponent::decodeLogo()
{
    auto stream = openArchiveEntry (payload::logoEntry.name);
    auto entryMissing = (stream == nullptr);

    if (stream != nullptr)
    {
        auto data = payload::readAll (*stream);
        logo = juce::Drawable::createFromImageData (data.getData(), data.getSize());
    }

    if (entryMissing || logo == nullptr)
    {
        // The full name in the built-in typeface stands in for a logo that is missing or unreadable.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (lookAndFeel->boldItalicTypeface).withHeight (30.0f), fullName, 0.0f, 30.0f);

        juce::Path path;
        glyphs.createPath (path);

        auto fallback = std::make_unique<juce::DrawablePath>();
        fallback->setPath (path);
        fallback->setFill (juce::Colour (0xffffffff));
        logo = std::move (fallback);
    }

    if (entryMissing)
        reportStartupFailure (payload::logoEntry.message, payload::logoEntry.exitCode);
}
