/*
 * Table-driven checks of the AC3 and MPEG audio header parsers build a header from each case's raw
 * bytes and compare its validity and every parsed field, including the values a refused header
 * keeps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AC3AudioHeader.h"
#include "MPEGAudioHeader.h"

using Vantrel::AC3AudioHeader;
using Vantrel::MPEGAudioHeader;

namespace {

struct Ac3Case {
    const char* name;
    std::vector<Ipp8u> bytes;
    bool valid;
    Ipp32u samples;
};

TEST(AC3AudioHeader, ByteTable)
{
    // Validity rests on the sync word and the sampling-rate field, and a refused header reports 0
    // samples. The frame-size code is not examined, so code 63 still passes.
    const Ac3Case cases[] = {
        {"48 kHz", {0x0B, 0x77, 0x12, 0x34, 0x1E}, true, 1536},
        {"44.1 kHz", {0x0B, 0x77, 0x12, 0x34, 0x5E}, true, 1536},
        {"32 kHz", {0x0B, 0x77, 0x12, 0x34, 0x9E}, true, 1536},
        {"reserved fscod", {0x0B, 0x77, 0x12, 0x34, 0xDE}, false, 0},
        {"sync word byte-swapped", {0x77, 0x0B, 0x12, 0x34, 0x1E}, false, 0},
        {"only the first sync byte", {0x0B, 0x78, 0x12, 0x34, 0x1E}, false, 0},
        {"frmsizecod 63 not examined", {0x0B, 0x77, 0x00, 0x00, 0x3F}, true, 1536},
    };
    for (const Ac3Case& c : cases) {
        const AC3AudioHeader header(c.bytes.data());
        EXPECT_EQ(c.valid, header.isValid) << c.name;
        EXPECT_EQ(c.samples, header.samplesPerFrame) << c.name;
    }
}

struct MpegCase {
    const char* name;
    Ipp8u bytes[4];
    bool valid;
    Ipp32u frameSize, samples, sampleRate, bitRate, channels;
};

TEST(MPEGAudioHeader, ByteTable)
{
    const MpegCase cases[] = {
        {"layer III 128k 44.1 joint stereo", {0xFF, 0xFB, 0x90, 0x64}, true, 417, 1152, 44100, 128000, 2},
        {"layer II 32k 44.1 single channel", {0xFF, 0xFD, 0x10, 0xC4}, true, 104, 1152, 44100, 32000, 1},
        {"layer I 32k 44.1: 48 x rate / fs truncated once", {0xFF, 0xFF, 0x10, 0x00}, true, 34, 384, 44100, 32000, 2},
        {"layer I 448k 48k dual channel", {0xFF, 0xFF, 0xE4, 0x80}, true, 448, 384, 48000, 448000, 2},
        {"layer II 384k 32k stereo", {0xFF, 0xFD, 0xE8, 0x00}, true, 1728, 1152, 32000, 384000, 2},
        {"layer III 320k 48k single channel", {0xFF, 0xFB, 0xE4, 0xC0}, true, 960, 1152, 48000, 320000, 1},
        {"padding bit does not count", {0xFF, 0xFB, 0x92, 0x64}, true, 417, 1152, 44100, 128000, 2},
        {"free format", {0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0, 0},
        {"forbidden bit rate index", {0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0, 0},
        {"MPEG-2 low sampling frequency", {0xFF, 0xF3, 0x90, 0x64}, false, 0, 0, 0, 0, 0},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0, 0},
        {"no sync word", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0},
        {"reserved sampling frequency keeps earlier fields", {0xFF, 0xFB, 0x9C, 0x00}, false, 0, 1152, 0, 128000, 2},
    };
    for (const MpegCase& c : cases) {
        // The four bytes are read from the case's own array.
        const MPEGAudioHeader header(c.bytes);
        EXPECT_EQ(c.valid, header.isValid) << c.name;
        EXPECT_EQ(c.frameSize, header.frameSize) << c.name;
        EXPECT_EQ(c.samples, header.samplesPerFrame) << c.name;
        EXPECT_EQ(c.sampleRate, header.sampleRate) << c.name;
        EXPECT_EQ(c.bitRate, header.bitRate) << c.name;
        EXPECT_EQ(c.channels, header.channels) << c.name;
    }
}

} // namespace
