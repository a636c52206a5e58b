#include "umc_aac_adif.h"

#include <cstring>

namespace UMC {

namespace {

// Reads MSB first; reading past the end only sets the overrun flag.
class BitReader {
public:
    BitReader(const Ipp8u* data, size_t size) : m_data(data), m_bits(size * 8) {}

    Ipp32u Read(int count)
    {
        Ipp32u value = 0;
        for (int i = 0; i < count; ++i) {
            Ipp32u bit = 0;
            if (m_position < m_bits)
                bit = (m_data[m_position / 8] >> (7 - m_position % 8)) & 1;
            else
                m_overrun = true;
            ++m_position;
            value = (value << 1) | bit;
        }
        return value;
    }
    void AlignToByte() { m_position = (m_position + 7) / 8 * 8; }
    size_t BytePosition() const { return m_position / 8; }
    bool Overrun() const { return m_overrun || m_position > m_bits; }

private:
    const Ipp8u* m_data;
    size_t m_bits;
    size_t m_position = 0;
    bool m_overrun = false;
};

class BitWriter {
public:
    void Write(Ipp32u value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_position % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<Ipp8u>(0x80 >> (m_position % 8));
            ++m_position;
        }
    }
    void AlignToByte() { m_position = (m_position + 7) / 8 * 8; }
    std::vector<Ipp8u>& Bytes() { return m_bytes; }

private:
    std::vector<Ipp8u> m_bytes;
    size_t m_position = 0;
};

// Moves one field from the header into the config.
Ipp32u Copy(BitReader& in, BitWriter& out, int bits)
{
    const Ipp32u value = in.Read(bits);
    out.Write(value, bits);
    return value;
}

// Channel elements of one list: is_cpe and a tag each (front, side and back lists).
Ipp32u CopyChannelElements(BitReader& in, BitWriter& out, Ipp32u count)
{
    Ipp32u channels = 0;
    for (Ipp32u i = 0; i < count; ++i) {
        channels += Copy(in, out, 1) ? 2 : 1;
        Copy(in, out, 4);
    }
    return channels;
}

// program_config_element() as the body of an AudioSpecificConfig: object type, sampling
// frequency index, channel configuration 0 (the element tells), GASpecificConfig without
// extensions, then the element itself, which so starts byte-aligned.
Ipp32u CopyProgramConfig(BitReader& in, BitWriter& out)
{
    const Ipp32u tag = in.Read(4);
    const Ipp32u objectType = in.Read(2);
    const Ipp32u frequencyIndex = in.Read(4);
    out.Write(objectType + 1, 5);
    out.Write(frequencyIndex, 4);
    out.Write(0, 4);
    out.Write(0, 3);
    out.Write(tag, 4);
    out.Write(objectType, 2);
    out.Write(frequencyIndex, 4);

    const Ipp32u front = Copy(in, out, 4);
    const Ipp32u side = Copy(in, out, 4);
    const Ipp32u back = Copy(in, out, 4);
    const Ipp32u lfe = Copy(in, out, 2);
    const Ipp32u assoc = Copy(in, out, 3);
    const Ipp32u cc = Copy(in, out, 4);
    if (Copy(in, out, 1)) // mono_mixdown_present
        Copy(in, out, 4);
    if (Copy(in, out, 1)) // stereo_mixdown_present
        Copy(in, out, 4);
    if (Copy(in, out, 1)) // matrix_mixdown_idx_present
        Copy(in, out, 3);
    Ipp32u channels = CopyChannelElements(in, out, front);
    channels += CopyChannelElements(in, out, side);
    channels += CopyChannelElements(in, out, back);
    for (Ipp32u i = 0; i < lfe; ++i)
        Copy(in, out, 4);
    channels += lfe;
    for (Ipp32u i = 0; i < assoc; ++i)
        Copy(in, out, 4);
    for (Ipp32u i = 0; i < cc; ++i)
        Copy(in, out, 5);
    // Each side aligns to its own byte grid, then the comment follows.
    in.AlignToByte();
    out.AlignToByte();
    const Ipp32u commentBytes = Copy(in, out, 8);
    for (Ipp32u i = 0; i < commentBytes; ++i)
        Copy(in, out, 8);
    return channels;
}

} // namespace

bool IsAdif(const Ipp8u* data, size_t size) { return size >= 4 && std::memcmp(data, "ADIF", 4) == 0; }

bool ParseAdifHeader(const Ipp8u* data, size_t size, AdifConfig& config)
{
    if (!IsAdif(data, size))
        return false;
    BitReader in(data, size);
    in.Read(32);
    if (in.Read(1))
        for (int i = 0; i < 9; ++i)
            in.Read(8);
    in.Read(1); // original_copy
    in.Read(1); // home
    const Ipp32u bitstreamType = in.Read(1);
    in.Read(23); // bitrate
    const Ipp32u programs = in.Read(4) + 1;
    for (Ipp32u program = 0; program < programs; ++program) {
        if (bitstreamType == 0)
            in.Read(20); // adif_buffer_fullness
        BitWriter out;
        const Ipp32u channels = CopyProgramConfig(in, out);
        if (in.Overrun())
            return false;
        // The decoder plays the first program.
        if (program == 0) {
            config.audioSpecificConfig = out.Bytes();
            config.channels = channels;
        }
    }
    in.AlignToByte();
    if (in.Overrun() || config.channels == 0)
        return false;
    config.headerBytes = in.BytePosition();
    return true;
}

} // namespace UMC
