package com.vantrel.qorvista.test.mpeg;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter;
import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter.Kind;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The MPEG-2 decoder through the real natives, with streams made by ffmpeg. */
class Mpeg2NativesTest {
    static final int MIB = 1048576;
    static final String PREFIX = "IppVideoDecoderMPEG2::decode[";

    @BeforeAll
    static void install() {
        TraceRecorder.install();
    }

    @BeforeEach
    void clear() {
        TraceRecorder.clear();
    }

    /** 720x576 16:9 progressive with B-pictures, 13 pictures, a second sequence header at picture 12. */
    static Path wide576() {
        return mpeg2("p576w.m2v", "720x576", "16:9");
    }

    static Path mpeg2(String name, String size, String aspect, String... more) {
        List<String> args = new ArrayList<>(List.of("-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-q:v", "2",
                "-aspect", aspect));
        args.addAll(Arrays.asList(more));
        args.addAll(List.of("-f", "mpeg2video"));
        return Media.stream(name, size, 13, args.toArray(new String[0]));
    }

    static List<byte[]> units(Path stream) {
        return ElementaryStreamSplitter.split(Media.bytes(stream), Kind.MPEG2);
    }

    static List<String> decoderLines(VideoSession session) {
        String prefix = "IppVideoDecoderMPEG2::";
        return TraceRecorder.lines().stream().filter(l -> l.text().startsWith(prefix))
                .map(l -> l.level() + "|" + l.text().replace("[" + session.id + "]", "[]")).toList();
    }

    // Every picture is blended, progressive or not: the reference is ffmpeg's decode through libpostproc's
    // linear blend, which rounds its two averages separately (ours once): 50 dB leaves room for that alone.
    @ParameterizedTest
    @CsvSource({"p576w.m2v, 720x576, 16:9, progressive, 0", "p480n.m2v, 720x480, 4:3, progressive, 0",
            "i576t.m2v, 720x576, 4:3, top, 2", "i480b.m2v, 720x480, 16:9, bottom, 3"})
    void picturesMatchFfmpegBlendedInDisplayOrder(String name, String size, String aspect, String fields,
            int polarity) {
        Path stream = fields.equals("progressive") ? mpeg2(name, size, aspect)
                : mpeg2(name, size, aspect, "-flags", "+ilme+ildct", "-top", fields.equals("top") ? "1" : "0");
        int w = Integer.parseInt(size.split("x")[0]);
        int h = Integer.parseInt(size.split("x")[1]);
        List<byte[]> units = units(stream);
        for (int format : new int[] {Tavimbra.FORMAT_YUV420, Tavimbra.FORMAT_RGB32}) {
            boolean rgb = format == Tavimbra.FORMAT_RGB32;
            int pictureSize = rgb ? 4 * w * h : w * h * 3 / 2;
            byte[] reference = Media.reference(stream, "pp=lb", rgb ? "bgr0" : "yuv420p", "bilinear");
            int count = reference.length / pictureSize;
            try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
                List<Integer> unitOfPicture = new ArrayList<>();
                List<byte[]> pictures = session.decodeAll(units, format, 0, 0, unitOfPicture);
                assertEquals(w, Tavimbra.getEncodedVideoWidth(session.handle));
                assertEquals(h, Tavimbra.getEncodedVideoHeight(session.handle));
                assertEquals(polarity, Tavimbra.getEncodedVideoInterlacingType(session.handle));
                // Display order: the first picture comes with the second reference picture, the last never.
                assertEquals(1, unitOfPicture.get(0));
                assertEquals(count - 1, pictures.size());
                for (int i = 0; i < pictures.size(); i++) {
                    byte[] picture = pictures.get(i);
                    assertEquals(pictureSize, picture.length);
                    double psnr = Media.psnr(picture, 0, reference, i * pictureSize, pictureSize, rgb ? 4 : 1);
                    assertTrue(psnr >= (rgb ? 45 : 50), name + " picture " + i + " format " + format + ": " + psnr);
                    if (rgb) {
                        for (int p = 3; p < picture.length; p += 4) {
                            assertEquals(0, picture[p], "fourth byte at " + p);
                        }
                    }
                }
            }
        }
    }

    // Target 854x480: 16:9 into 16:9 fills it (856x480); 4:3 into 16:9 is pillarboxed; 16:9 into 720x576 letterboxed.
    @ParameterizedTest
    @CsvSource({"p576w.m2v, 720x576, 16:9, 854, 480, 856, 480, 856, 480", "p480n.m2v, 720x480, 4:3, 854, 480, 640, 480, 854, 480",
            "p576w.m2v, 720x576, 16:9, 720, 576, 720, 404, 720, 576"})
    void sizesAndBars(String name, String size, String aspect, int targetW, int targetH, int decodedW, int decodedH,
            int displayW, int displayH) {
        Path stream = mpeg2(name, size, aspect);
        byte[] reference = Media.reference(stream, "pp=lb,scale=" + decodedW + ":" + decodedH + ":flags=bilinear",
                "bgr0", "bilinear");
        List<byte[]> units = units(stream);
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            int unit = 0;
            while (session.decode(units.get(unit++), Tavimbra.FORMAT_RGB32, targetW, targetH) != 1) {
                assertTrue(unit < units.size());
            }
            assertEquals(Math.max(decodedW, displayW), session.width());
            assertEquals(Math.max(decodedH, displayH), session.height());
            int[] display = session.fillInts();
            int top = displayH > decodedH + 4 ? (displayH - decodedH) / 2 : 0;
            int left = top == 0 && displayW > decodedW + 4 ? (displayW - decodedW) / 2 : 0;
            for (int y = 0; y < displayH; y++) {
                for (int x = 0; x < displayW; x++) {
                    boolean bar = y < top || y >= top + decodedH || x < left || x >= left + decodedW;
                    if (bar) {
                        assertEquals(0, display[y * displayW + x], "bar at " + x + "," + y);
                    }
                }
            }
            byte[] picture = new byte[4 * decodedW * decodedH];
            for (int y = 0; y < decodedH; y++) {
                for (int x = 0; x < decodedW; x++) {
                    int v = display[(top + y) * displayW + left + x];
                    int o = 4 * (y * decodedW + x);
                    picture[o] = (byte) v;
                    picture[o + 1] = (byte) (v >> 8);
                    picture[o + 2] = (byte) (v >> 16);
                }
            }
            double psnr = Media.psnr(picture, 0, reference, 0, picture.length, 4);
            assertTrue(psnr >= 40, "first picture: " + psnr);
        }
    }

    @Test
    void labelsAndLogLinesFollowTheUnits() {
        List<byte[]> units = units(wide576());
        byte[] first = units.get(0);
        byte[] p = units.get(1);
        byte[] b = units.get(2);
        assertEquals(2, (p[5] & 0x38) >> 3, "unit 1 is a P-picture");
        assertEquals(3, (b[5] & 0x38) >> 3, "unit 2 is a B-picture");
        byte[] gopAndPicture = Arrays.copyOfRange(first, indexOf(first, 0xB8), first.length);
        byte[] pictureOnly = Arrays.copyOfRange(first, indexOf(first, 0x00), first.length);
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            TraceRecorder.clear();
            assertEquals(0, session.decode(first));
            assertEquals(List.of("1|" + PREFIX + "] -> Entering with size = " + first.length,
                    "1|" + PREFIX + "] -> State = DECODER_STATE_SYNC", "1|" + PREFIX + "] -> State = DECODER_STATE_LOADING",
                    "1|" + PREFIX + "] -> PICTURE SIZE(720x576)", "1|" + PREFIX + "] -> State = DECODER_STATE_RUNNING"),
                    decoderLines(session));

            byte[][] later = {p, b, first, gopAndPicture, pictureOnly};
            String[] labels = {"(0), P-FRAME", "(0), B-FRAME", "(179), I-FRAME", "(184), UNKNOWN-FRAME",
                    "(0), UNKNOWN-FRAME"};
            for (int i = 0; i < later.length; i++) {
                TraceRecorder.clear();
                int result = session.decode(later[i]);
                List<String> lines = decoderLines(session);
                assertEquals("1|" + PREFIX + "] -> Entering with size = " + later[i].length, lines.get(0));
                assertEquals("1|" + PREFIX + "] -> DECODING MPEG2" + labels[i] + " SIZE(" + later[i].length + ")",
                        lines.get(1));
                if (result == 1) {
                    assertTrue(lines.get(2).startsWith("1|" + PREFIX + "] -> FRAME("), lines.get(2));
                    assertTrue(lines.get(2).contains("), DECODED SIZE(1658880), TIME("), lines.get(2));
                }
            }
        }
        List<String> all = TraceRecorder.texts();
        assertTrue(all.stream().anyMatch(t -> t.matches("IppVideoDecoderMPEG2::~IppVideoDecoderMPEG2\\[\\d+\\] -> CLEANING DECODER DONE!")));
    }

    @Test
    void framesAreCountedFromZeroInEachLine() {
        List<byte[]> units = units(wide576());
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            session.decodeAll(units, Tavimbra.FORMAT_RGB32, 0, 0, null);
            List<String> frames = decoderLines(session).stream().filter(l -> l.contains("-> FRAME(")).toList();
            assertEquals(units.size() - 1, frames.size());
            for (int i = 0; i < frames.size(); i++) {
                assertTrue(frames.get(i).startsWith("1|" + PREFIX + "] -> FRAME(" + i + "), "), frames.get(i));
            }
        }
    }

    @Test
    void overflowWhileSyncingIsNotInitialisedAndAFullBufferIsAccepted() {
        List<byte[]> units = units(wide576());
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            TraceRecorder.clear();
            assertEquals(0, session.decode(Arrays.copyOf(units.get(0), MIB + 1)));
            assertTrue(decoderLines(session).contains("1|" + PREFIX + "] -> MPEG2 input data overflow: UMC_ERR_NOT_INITIALIZED"));
            assertEquals(0, session.width());
            assertEquals(0, session.fillBytes().length);

            // Zero bytes after a picture are stuffing: exactly 1 MiB starts decoding.
            assertEquals(0, session.decode(Arrays.copyOf(units.get(0), MIB)));
            assertEquals(720, session.width());
            assertEquals(1, session.decode(units.get(1)));
        }
    }

    @Test
    void overflowWhileRunningIsInvalidStreamThenWaitsForASequenceHeader() {
        List<byte[]> units = units(wide576());
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            assertEquals(0, session.decode(units.get(0)));
            assertEquals(1, session.decode(Arrays.copyOf(units.get(1), MIB)), "1 MiB is accepted");
            TraceRecorder.clear();
            assertEquals(-1, session.decode(Arrays.copyOf(units.get(2), MIB + 1)));
            assertEquals(List.of("1|" + PREFIX + "] -> Entering with size = " + (MIB + 1),
                    "3|" + PREFIX + "] -> NAL input data overflow: UMC_ERR_INVALID_STREAM"), decoderLines(session));
            assertEquals(0, session.fillBytes().length);
            assertEquals(0, session.decode(units.get(3)), "dropped until a sequence header");
            assertEquals(0, session.fillBytes().length);

            // The next LOADING takes the format and target of its own call.
            assertEquals(0, session.decode(units.get(0), Tavimbra.FORMAT_YUV420, 640, 360));
            assertEquals(1, session.decode(units.get(1), Tavimbra.FORMAT_RGB32, 0, 0));
            assertEquals(640, session.width());
            assertEquals(360, session.height());
            assertEquals(640 * 360 * 3 / 2, session.fillBytes().length);
        }
    }

    @Test
    void targetAndFormatChangesWaitForTheNextLoading() {
        List<byte[]> units = units(wide576());
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            assertEquals(0, session.decode(units.get(0), Tavimbra.FORMAT_RGB32, 0, 0));
            for (int i = 1; i < units.size(); i++) {
                int result = session.decode(units.get(i), Tavimbra.FORMAT_YUV420, 854, 480);
                assertEquals(720, session.width());
                if (result == 1) {
                    assertEquals(720 * 576 * 4, session.fillBytes().length);
                }
            }
            // Picture 12 begins with a sequence header: decoded, but no new initialisation.
            assertEquals(0xB3, ElementaryStreamSplitter.startCodeValue(units.get(units.size() - 3)));
            assertEquals(576, session.height());
        }
    }

    @Test
    void flushKeepsThePictureForAnotherRead() {
        List<byte[]> units = units(wide576());
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            assertEquals(0, session.decode(units.get(0)));
            assertEquals(720 * 576 * 4, session.fillBytes().length, "the picture exists before the first delivery");
            assertEquals(1, session.decode(units.get(1)));
            assertArrayEquals(session.fillBytes(), session.fillBytes());
        }
    }

    static byte[] bytes(int... values) {
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) {
            out[i] = (byte) values[i];
        }
        return out;
    }

    static int indexOf(byte[] unit, int value) {
        for (int i = 0; i + 3 < unit.length; i++) {
            if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0xFF) == value) {
                return i;
            }
        }
        throw new AssertionError("no start code " + value);
    }

    // Sequence header fields: width in bytes 4..5.5, aspect in the high half of byte 7, frame rate in its low half.
    static byte[] patched(byte[] unit, int index, int value) {
        byte[] copy = unit.clone();
        copy[index] = (byte) value;
        return copy;
    }

    @Test
    void badUnitsGiveAStatusAndTheirLine() {
        List<byte[]> units = units(wide576());
        byte[] first = units.get(0);
        byte[] garbage = new byte[300];
        new Random(11).nextBytes(garbage);
        garbage[0] = 0;
        garbage[1] = 0;
        garbage[2] = 1;
        garbage[3] = (byte) 0xB3;
        garbage[4] = 0;   // a zero width
        garbage[5] = 0;
        Object[][] cases = {
            {bytes(0, 0, 1), "4|" + PREFIX + "] -> Data is not aligned properly"},
            {bytes(1, 2, 3, 4, 5), "4|" + PREFIX + "] -> Data is not aligned properly"},
            {bytes(0, 0, 1, 0xB3), "4|" + PREFIX + "] -> Failed init decoder"},
            {bytes(0, 0, 1, 0xB3, 0x2D, 0x02), "4|" + PREFIX + "] -> Failed init decoder"},
            {garbage, "4|" + PREFIX + "] -> Failed init decoder"},
            {patched(patched(first, 4, 0), 5, first[5] & 0x0F), "4|" + PREFIX + "] -> Failed init decoder"},
            {patched(first, 7, 0x70 | first[7] & 0x0F), "4|" + PREFIX + "] -> Failed init decoder"},
            {patched(first, 7, first[7] & 0xF0), "4|" + PREFIX + "] -> Failed init decoder"},
        };
        for (Object[] c : cases) {
            byte[] unit = (byte[]) c[0];
            try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
                TraceRecorder.clear();
                assertEquals(0, session.decode(unit), Arrays.toString(Arrays.copyOf(unit, Math.min(8, unit.length))));
                assertTrue(decoderLines(session).contains(c[1]), decoderLines(session).toString());
                assertNull(session.fillInts());
                // The decoder waits for a good sequence header and then decodes.
                assertEquals(0, session.decode(first));
                assertEquals(1, session.decode(units.get(1)));
            }
        }
    }

    @Test
    void shortAndBrokenUnitsWhileRunningDecodeNothing() {
        List<byte[]> units = units(wide576());
        byte[] garbage = new byte[5000];
        new Random(5).nextBytes(garbage);
        garbage[0] = 0;
        garbage[1] = 0;
        garbage[2] = 1;
        garbage[3] = 0;
        garbage[5] = 0x08;
        Object[][] cases = {
            {bytes(0, 0, 1), "4|" + PREFIX + "] -> Data is not aligned properly"},
            {bytes(0, 0, 1, 0), "1|" + PREFIX + "] -> DECODING MPEG2(0), UNKNOWN-FRAME SIZE(4)"},
            {bytes(0, 0, 1, 0, 0, 0x10), "1|" + PREFIX + "] -> DECODING MPEG2(0), P-FRAME SIZE(6)"},
            {garbage, "1|" + PREFIX + "] -> DECODING MPEG2(0), UNKNOWN-FRAME SIZE(5000)"},
        };
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG2)) {
            assertEquals(0, session.decode(units.get(0)));
            for (Object[] c : cases) {
                TraceRecorder.clear();
                int result = session.decode((byte[]) c[0]);
                assertTrue(result == 0 || result == 1, "result " + result);
                assertTrue(decoderLines(session).contains(c[1]), decoderLines(session).toString());
            }
            // Still running: a sequence header unit is decoded, not used to initialise.
            TraceRecorder.clear();
            session.decode(units.get(0), Tavimbra.FORMAT_YUV420, 320, 240);
            assertTrue(decoderLines(session).get(1).contains("I-FRAME"));
            assertEquals(720, session.width());
        }
    }
}
