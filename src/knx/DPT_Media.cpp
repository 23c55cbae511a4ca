/*
 * Tests, builds and prints the media word from one table of bits. The support tests and build()
 * pick entries by position through bitOf(), while the text walks the whole table.
 */
#include "knx/DPT_Media.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// Media bits in text order.
constexpr CodeName kMedia[] = {{0x02, "TP"}, {0x04, "PL"}, {0x10, "RF"}, {0x20, "IP"}};
TARVO_KNX_ASCENDING_TABLE(kMedia);

// The index is a position in kMedia, so reordering that table changes which medium each caller
// tests or sets.
constexpr unsigned short bitOf(std::size_t index)
{
    return static_cast<unsigned short>(kMedia[index].code);
}

} // namespace

bool DPT_Media::isTpSupported(unsigned short media) { return (media & bitOf(0)) != 0; }
bool DPT_Media::isPlSupported(unsigned short media) { return (media & bitOf(1)) != 0; }
bool DPT_Media::isRfSupported(unsigned short media) { return (media & bitOf(2)) != 0; }
bool DPT_Media::isIpSupported(unsigned short media) { return (media & bitOf(3)) != 0; }

unsigned short DPT_Media::build(bool tp, bool pl, bool rf, bool ip)
{
    return static_cast<unsigned short>((tp ? bitOf(0) : 0) | (pl ? bitOf(1) : 0) | (rf ? bitOf(2) : 0)
                                       | (ip ? bitOf(3) : 0));
}

// Bits outside the table are ignored: 0x12 gives "TP, RF", and 0x08 gives "none".
std::string DPT_Media::getMediaString(unsigned short media)
{
    std::string text;
    for (const CodeName& medium : kMedia)
    {
        if ((media & medium.code) == 0)
            continue;
        // Separates only from a medium already written, so the text never starts with a comma.
        if (!text.empty())
            text += ", ";
        text += medium.text;
    }
    return text.empty() ? "none" : text;
}

} // namespace knx
} // namespace tarvo
