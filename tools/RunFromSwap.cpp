// Build-time tool: marks a Windows executable to be run from the page file when it is started from a network
// share or a removable drive (IMAGE_FILE_NET_RUN_FROM_SWAP, IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP), and sets
// its header checksum for the result. GNU ld has no switch for these two bits.
//
//   plugstall_run_from_swap <installer.exe>
//
// The installer reads its payload where its image lies, so without them Windows pages the payload in from
// the share or the stick while the installation runs, and a share or stick that goes away after "Install
// Now!" ends the process with an in-page error, after the old plug-in has been removed. With them Windows
// copies the whole image into the page file at start. The file is changed in place, the same way each time.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace
{
    constexpr std::uint16_t netRunFromSwap = 0x0800;
    constexpr std::uint16_t removableRunFromSwap = 0x0400;

    int fail (const char* path, const char* what)
    {
        std::cerr << "plugstall_run_from_swap: " << path << ": " << what << std::endl;
        return 1;
    }

    std::uint32_t read32 (const unsigned char* at)
    {
        return (std::uint32_t) at[0] | ((std::uint32_t) at[1] << 8) | ((std::uint32_t) at[2] << 16) | ((std::uint32_t) at[3] << 24);
    }

    /** The PE image checksum (as Windows' CheckSumMappedFile computes it), the checksum field counted as 0. */
    bool computeChecksum (std::fstream& file, std::uint64_t checksumAt, std::uint32_t& checksum)
    {
        file.clear();
        file.seekg (0);
        std::vector<unsigned char> buffer (1 << 20);
        std::uint64_t sum = 0, position = 0, length = 0;

        for (;;)
        {
            file.read (reinterpret_cast<char*> (buffer.data()), (std::streamsize) buffer.size());
            auto got = (std::uint64_t) file.gcount();

            if (got == 0)
                break;

            length += got;

            // Whole buffers are even; an odd last byte counts as a word with a zero high byte.
            for (std::uint64_t i = 0; i < got; i += 2, position += 2)
            {
                if (position == checksumAt || position == checksumAt + 2)
                    continue;

                sum += (std::uint64_t) buffer[i] | (i + 1 < got ? (std::uint64_t) buffer[i + 1] << 8 : 0);
                sum = (sum & 0xffff) + (sum >> 16);
            }
        }

        if (file.bad())
            return false;

        sum = (sum & 0xffff) + (sum >> 16);
        checksum = (std::uint32_t) (sum + length);
        return true;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: plugstall_run_from_swap <executable>" << std::endl;
        return 2;
    }

    auto* path = argv[1];
    std::fstream file (path, std::ios::in | std::ios::out | std::ios::binary);

    if (! file)
        return fail (path, "cannot open it");

    unsigned char dos[64] = {};

    if (! file.read (reinterpret_cast<char*> (dos), sizeof (dos)) || dos[0] != 'M' || dos[1] != 'Z')
        return fail (path, "not a Windows executable (no MZ header)");

    auto peAt = (std::uint64_t) read32 (dos + 0x3c);
    unsigned char pe[24 + 68] = {};
    file.seekg ((std::streamoff) peAt);

    if (! file.read (reinterpret_cast<char*> (pe), sizeof (pe)) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return fail (path, "not a Windows executable (no PE header)");

    // The COFF header's Characteristics, then the optional header's CheckSum.
    auto characteristics = (std::uint16_t) (pe[22] | (pe[23] << 8));
    characteristics |= netRunFromSwap | removableRunFromSwap;
    unsigned char flags[2] = { (unsigned char) (characteristics & 0xff), (unsigned char) (characteristics >> 8) };
    file.seekp ((std::streamoff) (peAt + 22));
    file.write (reinterpret_cast<const char*> (flags), 2);
    file.flush();

    std::uint32_t checksum = 0;

    if (! file || ! computeChecksum (file, peAt + 88, checksum))
        return fail (path, "cannot read it back");

    unsigned char field[4] = { (unsigned char) checksum, (unsigned char) (checksum >> 8), (unsigned char) (checksum >> 16),
                               (unsigned char) (checksum >> 24) };
    file.clear();
    file.seekp ((std::streamoff) (peAt + 88));
    file.write (reinterpret_cast<const char*> (field), 4);
    file.flush();

    return file ? 0 : fail (path, "cannot write it");
}
