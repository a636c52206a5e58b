// Builds H.264 units bit by bit for the tests: exp-Golomb codes and emulation prevention.
#pragma once

#include <cstdint>
#include <vector>

namespace h264test {

class BitWriter {
public:
    BitWriter& bits(uint64_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;)
            bit((value >> i) & 1u);
        return *this;
    }
    BitWriter& bit(unsigned value)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (value)
            m_bytes.back() |= static_cast<uint8_t>(0x80u >> m_used);
        m_used = (m_used + 1) % 8;
        return *this;
    }
    BitWriter& ue(uint64_t value)
    {
        const uint64_t code = value + 1;
        unsigned length = 0;
        while ((code >> length) > 1)
            ++length;
        bits(0, length);
        return bits(code, length + 1);
    }
    BitWriter& se(int64_t value) { return ue(value > 0 ? uint64_t(2 * value - 1) : uint64_t(-2 * value)); }
    // rbsp_trailing_bits
    BitWriter& trailing()
    {
        bit(1);
        while (m_used != 0)
            bit(0);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    unsigned m_used = 0;
};

// RBSP to the unit payload: an emulation-prevention byte after every 00 00 that precedes a byte <= 3.
inline std::vector<uint8_t> escape(const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out;
    unsigned zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

} // namespace h264test
