// Build-time tool: renders a picture (SVG, or anything JUCE can load) into a Windows .ico file with one
// image per size. Sizes below 256 are stored as 32-bit bitmaps, which every Windows version reads; the
// 256-pixel image as PNG, as Windows expects it.
//
//   plugstall_icon <picture> <output.ico> <size>...

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "plugstall_icon: " << message << std::endl;
        return 1;
    }

    // Draws the picture as large as fits in a size x size square, keeping its proportions. The
    // image starts cleared, so whatever a non-square picture leaves uncovered stays transparent.
    juce::Image render (juce::Drawable& drawable, int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        drawable.drawWithin (g, juce::Rectangle<float> ((float) size, (float) size), juce::RectanglePlacement::centred, 1.0f);
        return image;
    }

    // BITMAPINFOHEADER, bottom-up BGRA rows, then the 1-bit transparency mask (rows padded to 32 bits).
    juce::MemoryBlock toIconBitmap (const juce::Image& image)
    {
        const auto size = image.getWidth();
        // Bytes per mask row: one bit per pixel, rounded up to whole 32-bit words. A 16-pixel row
        // takes 4 bytes, a 48-pixel row (48 + 31) / 32 = 2 words, so 8 bytes.
        const auto maskStride = ((size + 31) / 32) * 4;
        juce::MemoryOutputStream out;

        out.writeInt (40);
        out.writeInt (size);
        out.writeInt (size * 2); // colour and mask images stacked
        out.writeShort (1);
        out.writeShort (32);
        out.writeInt (0);
        out.writeInt (size * size * 4 + size * maskStride);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (0);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = size; --y >= 0;)
        {
            for (int x = 0; x < size; ++x)
            {
                auto colour = pixels.getPixelColour (x, y); // not premultiplied, as icons want it
                out.writeByte ((char) colour.getBlue());
                out.writeByte ((char) colour.getGreen());
                out.writeByte ((char) colour.getRed());
                out.writeByte ((char) colour.getAlpha());
            }
        }

        for (int y = size; --y >= 0;)
        {
            // Starts zeroed because the loop only sets bits; opaque pixels and the padding at the
            // row's end rely on it.
            juce::HeapBlock<juce::uint8> row ((size_t) maskStride, true);

            // Only fully transparent pixels are masked out; partly transparent ones rely on their
            // alpha byte. The leftmost pixel is the highest bit: x = 10 sets 0x20 in row[1].
            for (int x = 0; x < size; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() == 0)
                    row[x / 8] |= (juce::uint8) (0x80 >> (x % 8));

            out.write (row, (size_t) maskStride);
        }

        return out.getMemoryBlock();
    }

    juce::MemoryBlock toPng (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

int main (int argc, char* argv[])
{
    if (argc < 4)
        return fail ("usage: plugstall_icon <picture> <output.ico> <size>...");

    // Declared before the drawable and the images, so that it is destroyed after them and JUCE is
    // still running while they are released.
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File picture (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    auto drawable = juce::Drawable::createFromImageFile (picture);

    if (drawable == nullptr)
        return fail ("cannot read the picture " + picture.getFullPathName());

    juce::Array<juce::MemoryBlock> images;
    juce::Array<int> sizes;

    for (int i = 3; i < argc; ++i)
    {
        // Text that does not start with a number gives 0, which the range check below refuses.
        auto size = juce::String (argv[i]).getIntValue();

        if (size < 1 || size > 256)
            return fail ("icon sizes run from 1 to 256, not " + juce::String (argv[i]));

        // Each size is drawn afresh from the picture rather than scaled from another size.
        auto image = render (*drawable, size);
        images.add (size == 256 ? toPng (image) : toIconBitmap (image));
        sizes.add (size);
    }

    juce::MemoryOutputStream ico;
    ico.writeShort (0);
    ico.writeShort (1); // an icon, not a cursor
    ico.writeShort ((short) images.size());

    // Image data starts after the 6-byte header and one 16-byte directory entry per image. For
    // sizes 16 and 32 that is 6 + 32 = 38; the 16-pixel bitmap takes 40 + 1024 + 64 = 1128 bytes,
    // so the second image starts at 1166.
    auto offset = 6 + 16 * images.size();

    for (int i = 0; i < images.size(); ++i)
    {
        ico.writeByte ((char) (sizes[i] & 0xff)); // 256 is written as 0
        ico.writeByte ((char) (sizes[i] & 0xff));
        ico.writeByte (0);
        ico.writeByte (0);
        ico.writeShort (1);
        ico.writeShort (32);
        ico.writeInt ((int) images.getReference (i).getSize());
        ico.writeInt (offset);
        offset += (int) images.getReference (i).getSize();
    }

    // Must follow the directory's order with nothing in between, or the offsets written above
    // would point to the wrong bytes.
    for (auto& image : images)
        ico << image;

    // The output is touched only here, once the whole icon is in memory, so a refused size or an
    // unreadable picture leaves an existing icon as it was.
    if (! output.getParentDirectory().createDirectory()
        || ! output.replaceWithData (ico.getData(), ico.getDataSize()))
        return fail ("cannot write " + output.getFullPathName());

    return 0;
}
