#pragma once

#include <juce_core/juce_core.h>

/**
    The smallest Windows DLL image a header reader accepts: a DOS header pointing at the PE signature, the
    COFF file header with the machine, and an optional header of the kind that machine's linker writes
    (PE32 for x86, PE32+ for the 64-bit ones), with no sections. No tool chain for x64 or ARM64 Windows is
    needed to make one of each.
*/
inline juce::MemoryBlock makePeFile (juce::uint16 machine)
{
    constexpr int peOffset = 0x80;
    const bool is64Bit = machine != 0x014c;
    const int optionalHeaderSize = is64Bit ? 0xf0 : 0xe0;

    juce::MemoryOutputStream out;
    out.write ("MZ", 2);
    out.writeRepeatedByte (0, 0x3c - 2);
    out.writeInt (peOffset);
    out.writeRepeatedByte (0, peOffset - 0x40);

    out.write ("PE\0\0", 4);
    out.writeShort ((short) machine);
    out.writeShort (0);                         // sections
    out.writeInt (0x5f5e1000);                  // time stamp
    out.writeInt (0);                           // symbol table
    out.writeInt (0);                           // symbols
    out.writeShort ((short) optionalHeaderSize);
    out.writeShort ((short) (0x2000 | 0x0002 | (is64Bit ? 0x0020 : 0x0100))); // DLL, executable, address width

    out.writeShort ((short) (is64Bit ? 0x20b : 0x10b));
    out.writeRepeatedByte (0, (size_t) optionalHeaderSize - 2);
    return out.getMemoryBlock();
}
