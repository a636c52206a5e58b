package com.vantrel.qorvista.test.target;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.function.LongSupplier;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Decoders whose 32-bit address has its top bit set, and sizes that pass 32 bits, as on x86_64. */
class HighHandleTest {
    private static final long TWO_GIB = 0x80000000L;

    @BeforeAll
    static void load() {
        TraceRecorder.install();
        Tavimbra.initClass();
        assertNotEquals(0L, HighMemory.base(), "no free region at or above 2 GiB");
        assertTrue(HighMemory.base() >= TWO_GIB);
    }

    private static byte[] id(String text) {
        return text.getBytes(StandardCharsets.US_ASCII);
    }

    private static long openHigh(LongSupplier open) {
        HighMemory.placeHigh(true);
        try {
            return open.getAsLong();
        } finally {
            HighMemory.placeHigh(false);
        }
    }

    private static void assertLogged(String prefix) {
        assertTrue(TraceRecorder.texts().stream().anyMatch(line -> line.startsWith(prefix)),
                prefix + " in " + TraceRecorder.texts());
    }

    @Test
    void openGivesThePositiveAddressAndCloseFindsIt() {
        record Kind(String open, String close, LongSupplier opener, int instance) {
        }
        Kind[] kinds = {
            new Kind("openVideoDecoder", "closeVideoDecoder",
                    () -> Tavimbra.openVideoDecoder(id(Tavimbra.CODEC_MPEG2), 9101), 9101),
            new Kind("openAudioDecoder", "closeAudioDecoder",
                    () -> Tavimbra.openAudioDecoder(id(Tavimbra.CODEC_AAC), 9102), 9102),
        };
        for (Kind kind : kinds) {
            long handle = openHigh(kind.opener());
            assertTrue(handle >= TWO_GIB && HighMemory.contains(handle),
                    kind.open() + " gave " + Long.toHexString(handle));
            assertLogged("Tavimbra[" + kind.open() + "] - Instance:" + kind.instance() + ", ID:" + handle);
            boolean closed = kind.close().startsWith("closeVideo")
                    ? Tavimbra.closeVideoDecoder(handle, kind.instance())
                    : Tavimbra.closeAudioDecoder(handle, kind.instance());
            assertTrue(closed, kind.close());
            assertLogged("Tavimbra[" + kind.close() + "] - Instance:" + kind.instance() + ", JAVA ID:" + handle
                    + ", MAP ID:" + handle + ", REMOVED FROM INTERNAL MAP");
        }
    }

    @Test
    void dataNativesReachADecoderAboveTwoGib() {
        long video = HighMemory.newVideo(4, 2, 4, 2, 32);
        long audio = HighMemory.newAudio(64);
        assertTrue(HighMemory.contains(video) && HighMemory.contains(audio));
        assertEquals(4, Tavimbra.getDecodedVideoWidth(video));
        assertEquals(2, Tavimbra.getDecodedVideoHeight(video));
        assertEquals(1, Tavimbra.decodeVideoData(video, new byte[4], 4, Tavimbra.FORMAT_RGB32, 4, 2));
        byte[] bytes = new byte[32];
        assertEquals(32, Tavimbra.fillVideoByteBuffer(video, bytes, bytes.length));
        for (int i = 0; i < bytes.length; i++) {
            assertEquals((byte) (i % 251 + 1), bytes[i], "byte " + i);
        }
        byte[] pcm = new byte[64];
        assertEquals(64, Tavimbra.fillAudioBuffer(audio, pcm, pcm.length));
        byte[] expected = new byte[64];
        Arrays.fill(expected, (byte) 0x5A);
        assertArrayEquals(expected, pcm);
    }

    @Test
    void onlyTheLowHalfOfAHandleCountsOn32Bit() {
        assumeTrue(HighMemory.pointerBits() == 32, "a 64-bit target takes the whole handle");
        long video = HighMemory.newVideo(6, 3, 6, 3, 72);
        long[] forms = {video | 0xFFFFFFFF00000000L, video + (1L << 32)};
        for (long form : forms) {
            assertEquals(6, Tavimbra.getDecodedVideoWidth(form), Long.toHexString(form));
            assertEquals(3, Tavimbra.getDecodedVideoHeight(form), Long.toHexString(form));
        }
    }

    @Test
    void bufferSizesBeyond32BitsAreNotCutShort() {
        long video = HighMemory.newVideo(4, 2, 4, 2, 32);
        long audio = HighMemory.newAudio(64);
        // Cut to 32 bits each size would be smaller than the data, and nothing would be copied.
        assertEquals(8, Tavimbra.fillVideoBuffer(video, new int[8], (1L << 32) + 7));
        assertEquals(32, Tavimbra.fillVideoByteBuffer(video, new byte[32], (1L << 32) + 31));
        assertEquals(64, Tavimbra.fillAudioBuffer(audio, new byte[64], (1L << 32) + 1));
    }

    @Test
    void displaysWhoseAreaPasses32BitsAreRefused() {
        // Area mod 2^32 is 262144 ints: an array of 300000 would pass a 32-bit check.
        int[][] shapes = {
            {2, 2, 65536, 65540}, // rows of bars above and below
            {2, 65536, 65540, 65536}, // columns of bars left and right
        };
        for (int[] s : shapes) {
            String shape = Arrays.toString(s);
            long video = HighMemory.newVideo(s[0], s[1], s[2], s[3], s[0] * s[1] * 4);
            assertEquals(s[2], Tavimbra.getDecodedVideoWidth(video), shape);
            assertEquals(s[3], Tavimbra.getDecodedVideoHeight(video), shape);
            int[] buffer = new int[300_000];
            Arrays.fill(buffer, -1);
            assertEquals(0, Tavimbra.fillVideoBuffer(video, buffer, buffer.length), shape);
            assertTrue(Arrays.stream(buffer).allMatch(v -> v == -1), shape + " wrote into the array");
        }
    }
}
