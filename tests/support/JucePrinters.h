/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they must stay in namespace
 * juce and be visible wherever an assertion compares such values.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

// Readable failure messages for JUCE values in GoogleTest assertions.
namespace juce
{
    inline void PrintTo (const File& file, std::ostream* os)             { *os << file.getFullPathName().quoted(); }
    inline void PrintTo (const StringArray& array, std::ostream* os)     { *os << "[" << array.joinIntoString ("|") << "]"; }
    inline void PrintTo (const Rectangle<int>& area, std::ostream* os)   { *os << "(" << area.toString() << ")"; }
}
