package com.vantrel.qorvista.test.demo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.demo.Codec;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;
import com.vantrel.qorvista.demo.streams.H264Chunker;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The H.264 units and chunks, the audio frame splitters and the codec told from a stream's first bytes. */
class StreamsTest {

    static byte[] hex(String text) {
        return HexFormat.of().parseHex(text.replace(" ", ""));
    }

    @ParameterizedTest
    @CsvSource({
        "000001 67 AA,                    00000001 67 AA",
        "00000001 67 AA 000001 68 BB,     00000001 67 AA 00000001 68 BB",
        "0000000001 67 00 000001 68,      0000000001 67 00 000001 68",
        "AA 000001 41 00 00 03 01 000001, AA 00000001 41 00 00 03 01 00000001",
        "00 00 02 00 01,                  00 00 02 00 01",
    })
    void startCodesAreWidened(String in, String out) {
        assertEquals(HexFormat.of().formatHex(hex(out)), HexFormat.of().formatHex(H264Chunker.withLongStartCodes(hex(in))));
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1000})
    void piecesCoverTheWidenedStreamThenEndIt(int chunk) {
        byte[] stream = Tool.bytes(Tool.sample(Codec.H264).file());
        byte[] wide = H264Chunker.withLongStartCodes(stream);
        assertTrue(wide.length > stream.length, "x264 writes 3-byte start codes too");
        List<byte[]> pieces = chunk > 0 ? H264Chunker.chunks(stream, chunk) : H264Chunker.units(stream);
        ByteArrayOutputStream joined = new ByteArrayOutputStream();
        for (byte[] p : pieces.subList(0, pieces.size() - 1)) {
            if (chunk > 0) {
                assertTrue(p.length <= chunk && p.length > 0);
            } else {
                assertEquals(0, Tool.startCode(p, 0), "a unit begins with its start code");
                assertEquals(-1, Tool.startCode(p, 1), "a unit holds one start code");
            }
            joined.writeBytes(p);
        }
        assertArrayEquals(wide, joined.toByteArray());
        assertArrayEquals(hex("00000001 0B"), pieces.get(pieces.size() - 1));
    }

    @ParameterizedTest
    @CsvSource({
        "000001 67 AA 000001 68 BB,               00000001 67 AA | 00000001 68 BB",
        "AA BB 00000001 09 F0,                    AA BB | 00000001 09 F0",
        "00000001 41 00 00000001 41 00 00 03 01,  00000001 41 00 | 00000001 41 00 00 03 01",
        "00000001 65 000001,                      00000001 65 | 00000001",
        "55 66,                                   55 66",
    })
    void unitsAreCutBeforeEveryStartCode(String in, String units) {
        List<String> expected = new ArrayList<>();
        for (String unit : units.split("\\|")) {
            expected.add(HexFormat.of().formatHex(hex(unit.trim())));
        }
        expected.add("000000010b");
        List<String> found = new ArrayList<>();
        for (byte[] unit : H264Chunker.units(hex(in))) {
            found.add(HexFormat.of().formatHex(unit));
        }
        assertEquals(expected, found);
    }

    @ParameterizedTest
    @EnumSource(names = {"AAC", "AC3", "MPEG_AUDIO"})
    void framesAreFoundAcrossJunkAndATruncatedEnd(Codec codec) {
        Framing kind = codec == Codec.AAC ? Framing.ADTS : codec == Codec.AC3 ? Framing.AC3 : Framing.MPEG;
        byte[] sample = Tool.bytes(Tool.sample(codec).file());
        List<byte[]> frames = AudioFrameSplitter.split(sample, kind);
        assertTrue(frames.size() > 100, frames.size() + " frames");
        byte[] junk = new byte[37];
        Arrays.fill(junk, (byte) 0x55);
        ByteArrayOutputStream stream = new ByteArrayOutputStream();
        stream.writeBytes(junk);
        for (int i = 0; i < 10; i++) {
            stream.writeBytes(frames.get(i));
            if (i == 4) {
                stream.writeBytes(junk);
            }
        }
        stream.writeBytes(Arrays.copyOf(frames.get(10), frames.get(10).length / 2));
        List<byte[]> found = AudioFrameSplitter.split(stream.toByteArray(), kind);
        assertEquals(10, found.size());
        for (int i = 0; i < 10; i++) {
            assertArrayEquals(frames.get(i), found.get(i), "frame " + i);
        }
    }

    @Test
    void headersGiveLengthRateAndChannels() {
        // ADTS: 48 kHz (index 3), 2 channels, 371 bytes; AC-3: 48 kHz, 448 kbit/s, 3/2 with LFE; layer III 128 kbit/s.
        assertEquals(new AudioFrameSplitter.Header(371, 48000, 2, 1024),
                AudioFrameSplitter.header(hex("FFF1 4C 80 2E 7F FC"), 0, Framing.ADTS));
        assertEquals(new AudioFrameSplitter.Header(1792, 48000, 6, 1536),
                AudioFrameSplitter.header(hex("0B77 0000 1E 40 F3 40"), 0, Framing.AC3));
        assertEquals(new AudioFrameSplitter.Header(418, 44100, 2, 1152),
                AudioFrameSplitter.header(hex("FFFB 92 00"), 0, Framing.MPEG));
        assertEquals(new AudioFrameSplitter.Header(417, 44100, 1, 1152),
                AudioFrameSplitter.header(hex("FFFB 90 C0"), 0, Framing.MPEG));
        // MPEG-2 low sampling rates, free format and the reserved rate are not frames here.
        for (String h : new String[] {"FFF3 92 00", "FFFB 02 00", "FFFB 9C 00"}) {
            assertEquals(null, AudioFrameSplitter.header(hex(h), 0, Framing.MPEG), h);
        }
    }

    @ParameterizedTest
    @CsvSource({
        "00000001 67 42,           h264",
        "000001 09 F0 000001 67,   h264",
        "000001 B3 14 00,          mpeg2",
        "000001 B0 01 000001 B5,   mpeg4",
        "000001 00 000001 20 08,   mpeg4",
        "000001 20 08,             mpeg4",
        "FFF1 50 80,               aac",
        "FFF9 50 80,               aac",
        "41444946 00,              aac",
        "0B77 1234,                ac3",
        "FFFB 90 64,               mpa",
        "494433 04 00,             mpa",
        "000001 BA 44,             ''",
        "55 66 77,                 ''",
        "FF 00,                    ''",
    })
    void codecIsToldFromTheFirstBytes(String start, String codec) {
        Codec found = Codec.infer(hex(start));
        assertEquals(codec.isEmpty() ? null : codec, found == null ? null : found.option);
    }

    @ParameterizedTest
    @EnumSource(Codec.class)
    void eachSampleIsToldAsItsCodec(Codec codec) {
        assertEquals(codec, Codec.infer(Tool.bytes(Tool.sample(codec).file())));
    }
}
