#include "wizard/MainContentComponent.h"

#include "app/MyLookAndFeel.h"

void MainContentComponent::openPayload (const juce::Array<PayloadChunk>& payload)
{
    for (auto& chunk : payload)
        payloadData.write (chunk.data, chunk.size);

    // The archive reads straight from payloadData, which lives as long as this component.
    archive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (payloadData.getData(),
                                                                            payloadData.getDataSize(), false),
                                               true);

    for (int i = 0; i < archive->getNumEntries(); ++i)
        setupLog << archive->getEntry (i)->filename << "\n";
}

std::unique_ptr<juce::InputStream> MainContentComponent::openArchiveEntry (const juce::String& entryName) const
{
    if (archive == nullptr)
        return {};

    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (archive->getEntry (i)->filename == entryName)
            return std::unique_ptr<juce::InputStream> (archive->createStreamForEntry (i));

    return {};
}

juce::String MainContentComponent::readArchiveText (const juce::String& entryName) const
{
    if (auto stream = openArchiveEntry (entryName))
        return stream->readEntireStreamAsString();

    return {};
}

bool MainContentComponent::hasArchiveFolder (const juce::String& prefix) const
{
    if (archive == nullptr)
        return false;

    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (archive->getEntry (i)->filename.startsWith (prefix))
            return true;

    return false;
}

void MainContentComponent::readProductMetadata()
{
    productName = readArchiveText ("metaData/productName.txt");

    if (productName.isEmpty())
        reportStartupFailure ("missing productName", 2000);

    fullName = readArchiveText ("metaData/FullName.txt");

    if (fullName.isEmpty())
        fullName = productName;

    productNameAdd = readArchiveText ("metaData/productNameAdd.txt");

    if (productNameAdd.isEmpty())
        reportStartupFailure ("missing productNameAdd", 2001);

    version = readArchiveText ("metaData/version.txt");

    if (version.isEmpty())
        reportStartupFailure ("missing version", 2002);
}

void MainContentComponent::readLicenceText()
{
    licenceText = readArchiveText ("metaData/license.txt");

    if (licenceText.isEmpty())
        reportStartupFailure ("missing licenseTxt", 2003);
}

void MainContentComponent::decodeLogo()
{
    auto stream = openArchiveEntry ("metaData/logo.svg");
    auto entryMissing = (stream == nullptr);

    if (stream != nullptr)
    {
        juce::MemoryOutputStream data (256);
        data.writeFromInputStream (*stream, -1);
        logo = juce::Drawable::createFromImageData (data.getData(), data.getDataSize());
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
        reportStartupFailure ("missing logo", 2004);
}
