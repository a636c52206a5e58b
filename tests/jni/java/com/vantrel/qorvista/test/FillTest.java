package com.vantrel.qorvista.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.util.Arrays;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Placement of pictures into Java arrays by the real fill natives. */
class FillTest {
    private static final int UNTOUCHED = 0x7EADBEEF;

    @BeforeAll
    static void load() {
        TraceRecorder.install();
    }

    private static int[] fresh(int length) {
        int[] buffer = new int[length];
        Arrays.fill(buffer, UNTOUCHED);
        return buffer;
    }

    /** What the display should hold: -1 marks ints that must stay untouched. */
    private static void assertPlaced(int[] buffer, int displayW, int displayH, int decodedW, int decodedH,
            int pictureX, int pictureY, boolean rowsUntouchedBesidePicture) {
        for (int y = 0; y < displayH; y++) {
            for (int x = 0; x < displayW; x++) {
                int value = buffer[y * displayW + x];
                int px = x - pictureX;
                int py = y - pictureY;
                boolean inPictureRows = py >= 0 && py < decodedH;
                boolean inPictureCols = px >= 0 && px < decodedW;
                String where = "(" + x + "," + y + ")";
                if (inPictureRows && inPictureCols) {
                    assertEquals(FakeDecoders.pixel(px, py), value, where);
                } else if (rowsUntouchedBesidePicture && inPictureRows) {
                    assertEquals(UNTOUCHED, value, where);
                } else if (!inPictureRows && inPictureCols && pictureX > 0) {
                    assertEquals(UNTOUCHED, value, where); // pillarbox: columns below a short picture
                } else {
                    assertEquals(0, value, where);
                }
            }
        }
    }

    private static int fill(long handle, int[] buffer) {
        return Tavimbra.fillVideoBuffer(handle, buffer, buffer.length);
    }

    @Test
    void letterboxWithEqualWidths() {
        long h = FakeDecoders.newVideo(720, 404, 720, 576, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(414720);
            assertEquals(290880, fill(h, buffer));
            assertPlaced(buffer, 720, 576, 720, 404, 0, 86, false);
            assertEquals(0, buffer[61919]);
            assertEquals(FakeDecoders.pixel(0, 0), buffer[61920]);
            assertEquals(1, FakeDecoders.flushes(h));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void letterboxWithUnequalWidthsLeavesRowEndsAlone() {
        long h = FakeDecoders.newVideo(720, 408, 722, 576, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(722 * 576);
            assertEquals(720 * 408, fill(h, buffer));
            assertPlaced(buffer, 722, 576, 720, 408, 0, 84, true);
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void pillarbox() {
        long h = FakeDecoders.newVideo(360, 268, 480, 270, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(480 * 270);
            assertEquals(96480, fill(h, buffer));
            assertPlaced(buffer, 480, 270, 360, 268, 60, 0, false);
            assertEquals(0, buffer[420]);
            assertEquals(UNTOUCHED, buffer[268 * 480 + 60]);
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void differenceOfFourIsCopiedInOneRun() {
        long h = FakeDecoders.newVideo(480, 268, 480, 272, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(480 * 272);
            assertEquals(480 * 268, fill(h, buffer));
            assertEquals(FakeDecoders.pixel(0, 0), buffer[0]);
            assertEquals(FakeDecoders.pixel(479, 267), buffer[480 * 268 - 1]);
            assertEquals(UNTOUCHED, buffer[480 * 268]);
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void blackRowsWiderThanTheZeroSourceAreWrittenWhole() {
        long h = FakeDecoders.newVideo(5000, 100, 5000, 200, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(5000 * 200);
            assertEquals(5000 * 100, fill(h, buffer));
            assertPlaced(buffer, 5000, 200, 5000, 100, 0, 50, false);
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void tooSmallRefusesButStillReleases() {
        long h = FakeDecoders.newVideo(64, 36, 64, 36, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(64 * 36);
            assertEquals(0, Tavimbra.fillVideoBuffer(h, buffer, 64 * 36 - 1));
            assertEquals(1, FakeDecoders.flushes(h));
            assertEquals(UNTOUCHED, buffer[0]);
            // The stated size may not exceed the real array: refused, nothing written.
            int[] shortArray = fresh(64 * 36 - 1);
            assertEquals(0, Tavimbra.fillVideoBuffer(h, shortArray, 64 * 36));
            assertEquals(2, FakeDecoders.flushes(h));
            assertEquals(UNTOUCHED, shortArray[0]);
            // No array at all: refused.
            assertEquals(0, Tavimbra.fillVideoBuffer(h, null, 64 * 36));
            assertEquals(3, FakeDecoders.flushes(h));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void barsThatWouldLeaveTheArrayAreRefused() {
        long h = FakeDecoders.newVideo(720, 404, 720, 576, FakeDecoders.RGB32);
        try {
            int[] buffer = fresh(720 * 404);
            assertEquals(0, fill(h, buffer));
            assertEquals(UNTOUCHED, buffer[0]);
            assertEquals(1, FakeDecoders.flushes(h));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void aDisplayWithOneZeroSideShowsNothingWhileNoDisplayAtAllTakesThePicture() {
        int[][] displays = {{0, 1000}, {0, 40}, {1000, 0}, {0, 0}};
        for (int[] display : displays) {
            long h = FakeDecoders.newVideo(64, 36, display[0], display[1], FakeDecoders.RGB32);
            try {
                String what = display[0] + "x" + display[1];
                int[] buffer = fresh(Math.max(64, display[0]) * Math.max(36, display[1]));
                boolean none = display[0] == 0 && display[1] == 0;
                assertEquals(none ? 64 * 36 : 0, fill(h, buffer), what);
                assertEquals(1, FakeDecoders.flushes(h), what);
                if (none) {
                    assertPlaced(buffer, 64, 36, 64, 36, 0, 0, false);
                } else {
                    assertEquals(UNTOUCHED, Arrays.stream(buffer).min().getAsInt(), what);
                    assertEquals(UNTOUCHED, Arrays.stream(buffer).max().getAsInt(), what);
                }
            } finally {
                FakeDecoders.dispose(h);
            }
        }
    }

    @Test
    void yuvPictureIsNeverReadAsAWholeRgbPicture() {
        // 1.5 bytes per pixel: placing it row by row would read past the picture.
        long h = FakeDecoders.newVideo(64, 36, 66, 64, FakeDecoders.YUV420);
        try {
            int[] buffer = fresh(66 * 64);
            assertEquals(0, fill(h, buffer));
            assertEquals(UNTOUCHED, buffer[0]);
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void noPictureGivesZeroAndStillReleases() {
        long h = FakeDecoders.newVideo(0, 0, 0, 0, FakeDecoders.RGB32);
        try {
            assertEquals(0, fill(h, fresh(16)));
            assertEquals(0, Tavimbra.fillVideoByteBuffer(h, new byte[16], 16));
            assertEquals(2, FakeDecoders.flushes(h));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void byteFillCopiesYuvPlanesAsHeld() {
        long h = FakeDecoders.newVideo(640, 360, 640, 360, FakeDecoders.YUV420);
        try {
            byte[] buffer = new byte[345600];
            assertEquals(345600, Tavimbra.fillVideoByteBuffer(h, buffer, buffer.length));
            for (int i = 0; i < buffer.length; i += 997) {
                assertEquals((byte) (i % 251 + 1), buffer[i], "byte " + i);
            }
            assertEquals(1, FakeDecoders.flushes(h));
            assertEquals(0, Tavimbra.fillVideoByteBuffer(h, new byte[345599], 345599));
            assertEquals(0, Tavimbra.fillVideoByteBuffer(h, new byte[345599], 345600));
            assertEquals(3, FakeDecoders.flushes(h));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void audioFillCopiesTheSamePcmTwice() {
        byte[] pcm = new byte[4608];
        for (int i = 0; i < pcm.length; i++) {
            pcm[i] = (byte) (i * 7);
        }
        long h = FakeDecoders.newAudio(pcm);
        try {
            for (int round = 0; round < 2; round++) {
                byte[] buffer = new byte[8192];
                assertEquals(pcm.length, Tavimbra.fillAudioBuffer(h, buffer, buffer.length));
                assertArrayEquals(pcm, Arrays.copyOf(buffer, pcm.length));
            }
            assertEquals(0, Tavimbra.fillAudioBuffer(h, new byte[4607], 4607));
            assertEquals(0, Tavimbra.fillAudioBuffer(h, new byte[100], 8192));
        } finally {
            FakeDecoders.dispose(h);
        }
    }

    @Test
    void queriesReportSizesAndAverages() {
        long pillar = FakeDecoders.newVideo(360, 268, 480, 270, FakeDecoders.RGB32);
        long tall = FakeDecoders.newVideo(1000, 564, 1000, 425, FakeDecoders.RGB32);
        long fresh = FakeDecoders.newVideo(0, 0, 0, 0, FakeDecoders.RGB32);
        long audio = FakeDecoders.newAudio(new byte[4]);
        try {
            FakeDecoders.setEncoded(pillar, 640, 480, 2);
            FakeDecoders.setTimeAvg(pillar, 1234);
            FakeDecoders.setTimeAvg(audio, 77);
            assertEquals(480, Tavimbra.getDecodedVideoWidth(pillar));
            assertEquals(270, Tavimbra.getDecodedVideoHeight(pillar));
            assertEquals(640, Tavimbra.getEncodedVideoWidth(pillar));
            assertEquals(480, Tavimbra.getEncodedVideoHeight(pillar));
            assertEquals(2, Tavimbra.getEncodedVideoInterlacingType(pillar));
            assertEquals(1234, Tavimbra.getDecodeVideoTimeAvg(pillar));
            assertEquals(1000, Tavimbra.getDecodedVideoWidth(tall));
            assertEquals(564, Tavimbra.getDecodedVideoHeight(tall));
            assertEquals(0, Tavimbra.getDecodedVideoWidth(fresh));
            assertEquals(77, Tavimbra.getDecodeAudioTimeAvg(audio));
        } finally {
            FakeDecoders.dispose(pillar);
            FakeDecoders.dispose(tall);
            FakeDecoders.dispose(fresh);
            FakeDecoders.dispose(audio);
        }
    }
}
