package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;

import java.io.ByteArrayOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class H264NativesTest {
    // The last unit is never decoded, so the last two access units never complete; add the output delay.
    private static final int MOST_MISSING = 5;
    private static final int SENTINEL = 0x7F7F7F7F;
    private static final int ONE_MIB = 1 << 20;

    @BeforeAll
    static void load() {
        TraceRecorder.install();
        Tavimbra.initClass();
    }

    static Stream<Arguments> streams() {
        return Stream.of(Arguments.of("p1080.h264", null), Arguments.of("p720.h264", null),
                Arguments.of("sar.h264", null), Arguments.of("slices.h264", null),
                // Blended fields: against libpostproc's linear blend, which rounds on its own.
                Arguments.of("tff.h264", "pp=lb"));
    }

    /** Our pictures against ffmpeg's, in order; YUV exactly unless the fields are blended. */
    private static void assertMatches(List<byte[]> pictures, byte[] reference, boolean rgb, boolean exact, String what) {
        assertTrue(!pictures.isEmpty(), what);
        int size = pictures.get(0).length;
        assertEquals(0, reference.length % size, what);
        int total = reference.length / size;
        assertTrue(pictures.size() <= total && pictures.size() + MOST_MISSING >= total,
                what + ": " + pictures.size() + " of " + total);
        for (int i = 0; i < pictures.size(); i++) {
            if (exact) {
                assertArrayEquals(Arrays.copyOfRange(reference, i * size, (i + 1) * size), pictures.get(i),
                        what + " picture " + i);
            } else {
                double psnr = H264Media.psnr(pictures.get(i), 0, reference, i * size, size, rgb ? 4 : 1);
                assertTrue(psnr >= 45, what + " picture " + i + ": " + psnr);
            }
        }
    }

    @ParameterizedTest
    @MethodSource("streams")
    void everyPictureMatchesFfmpegsDecodeInBothFormats(String name, String filter) {
        List<byte[]> units = H264Media.units(H264Media.stream(name));
        for (int format : new int[] {Tavimbra.FORMAT_RGB32, Tavimbra.FORMAT_YUV420}) {
            boolean rgb = format == Tavimbra.FORMAT_RGB32;
            try (H264Session session = new H264Session()) {
                List<byte[]> pictures = session.decodeAll(units, format, 0, 0);
                assertEquals(List.of(), session.unusual);
                byte[] reference = H264Media.reference(H264Media.stream(name), filter, rgb ? "bgr0" : "yuv420p");
                assertMatches(pictures, reference, rgb, !rgb && filter == null, name + (rgb ? " RGB32" : " YUV420"));
            }
        }
    }

    @Test
    void accessUnitsOverOneMebibyteAreDecodedWhole() {
        Path stream = H264Media.stream("bigau.h264");
        List<byte[]> units = H264Media.units(stream);
        // Each picture needs more than the decoder's 1 MiB reserve, while each unit fits its pending buffer.
        List<Integer> sizes = H264Media.pictureSizes(units);
        assertTrue(sizes.size() >= 6 && sizes.stream().allMatch(size -> size > ONE_MIB), sizes.toString());
        assertTrue(units.stream().allMatch(unit -> unit.length < ONE_MIB));
        try (H264Session session = new H264Session()) {
            List<byte[]> pictures = session.decodeAll(units, Tavimbra.FORMAT_YUV420, 0, 0);
            assertEquals(List.of(), session.unusual);
            assertTrue(pictures.size() >= 3, pictures.size() + " pictures");
            byte[] reference = H264Media.reference(stream, null, "yuv420p", "-flags", "unaligned", "-vsync",
                    "passthrough");
            assertMatches(pictures, reference, false, true, "bigau.h264");
        }
    }

    static Stream<Arguments> conformanceStreams() {
        return Stream.of(Arguments.of("BA1_Sony_D.jsv", Set.of()), Arguments.of("BAMQ1_JVC_C.264", Set.of()),
                Arguments.of("CI_MW_D.264", Set.of()), Arguments.of("CVFC1_Sony_C.jsv", Set.of()),
                Arguments.of("MIDR_MW_D.264", Set.of()), Arguments.of("NRF_MW_E.264", Set.of()),
                Arguments.of("SVA_BA2_D.264", Set.of()), Arguments.of("SVA_NL2_E.264", Set.of()),
                // No bitstream_restriction in its VUI: fed without look-ahead, libavcodec learns the reorder
                // depth while decoding and drops the 2nd and the 4th display picture. Strict mode would add up
                // to 16 pictures of delay to every such stream, so that loss is accepted, and only that one.
                Arguments.of("FRExt_MMCO4_Sony_B.264", Set.of(1, 3)));
    }

    /** The reference pictures without those at the display indices given. */
    private static byte[] without(byte[] reference, int pictureSize, Set<Integer> dropped) {
        ByteArrayOutputStream kept = new ByteArrayOutputStream(reference.length);
        for (int i = 0; i < reference.length / pictureSize; i++) {
            if (!dropped.contains(i)) {
                kept.write(reference, i * pictureSize, pictureSize);
            }
        }
        return kept.toByteArray();
    }

    @ParameterizedTest
    @MethodSource("conformanceStreams")
    void conformanceStreamsMatchTheReferenceDecoder(String name, Set<Integer> dropped) throws Exception {
        // ffmpeg's decode, cropping exactly, is the reference decoder's output: then ours must equal it.
        byte[] full = H264Media.reference(H264Media.conformance(name), null, "yuv420p", "-flags", "unaligned");
        String expected = Files.readAllLines(H264Media.conformance("reference-yuv420p.md5")).stream()
                .filter(l -> l.endsWith(" " + name)).map(l -> l.split("\\s+")[0]).findFirst().orElseThrow();
        assertEquals(expected, H264Media.md5(full), name);
        try (H264Session session = new H264Session()) {
            List<byte[]> pictures = session.decodeAll(H264Media.units(H264Media.conformance(name)),
                    Tavimbra.FORMAT_YUV420, 0, 0);
            assertEquals(List.of(), session.unusual);
            int pictureSize = Tavimbra.getEncodedVideoWidth(session.handle)
                    * Tavimbra.getEncodedVideoHeight(session.handle) * 3 / 2;
            assertMatches(pictures, without(full, pictureSize, dropped), false, true, name);
            if (name.startsWith("CVFC1")) {
                assertEquals(300, Tavimbra.getEncodedVideoWidth(session.handle));
                assertEquals(168, Tavimbra.getEncodedVideoHeight(session.handle));
            }
        }
    }

    /** Decodes until a picture comes and fills it into a display-sized int array preset with SENTINEL. */
    private static int[] firstFilled(H264Session session, List<byte[]> units, int width, int height, int[] count) {
        for (byte[] unit : units) {
            if (session.decode(unit, Tavimbra.FORMAT_RGB32, width, height) == 1) {
                int[] picture = new int[session.width() * session.height()];
                Arrays.fill(picture, SENTINEL);
                count[0] = Tavimbra.fillVideoBuffer(session.handle, picture, picture.length);
                return picture;
            }
        }
        throw new AssertionError("no picture");
    }

    /** The first picture of ffmpeg's decode scaled as ours, as ints 0x00RRGGBB. */
    private static int[] scaledReference(String name, int width, int height) {
        byte[] bgr0 = H264Media.reference(H264Media.stream(name), "scale=" + width + ":" + height + ":flags=neighbor",
                "bgr0");
        int[] out = new int[width * height];
        for (int i = 0; i < out.length; i++) {
            out[i] = (bgr0[4 * i] & 0xFF) | (bgr0[4 * i + 1] & 0xFF) << 8 | (bgr0[4 * i + 2] & 0xFF) << 16;
        }
        return out;
    }

    private static double psnrInts(int[] a, int[] b) {
        double sum = 0;
        for (int i = 0; i < a.length; i++) {
            for (int shift = 0; shift < 24; shift += 8) {
                int d = (a[i] >> shift & 0xFF) - (b[i] >> shift & 0xFF);
                sum += d * d;
            }
        }
        return sum == 0 ? Double.POSITIVE_INFINITY : 10 * Math.log10(255.0 * 255.0 * 3 * a.length / sum);
    }

    @Test
    void fourByThreeIntoSixteenByNineGetsBlackColumns() {
        try (H264Session session = new H264Session()) {
            int[] count = new int[1];
            int[] shown = firstFilled(session, H264Media.units(H264Media.stream("slices.h264")), 480, 270, count);
            assertEquals(480, session.width());
            assertEquals(270, session.height());
            assertEquals(360 * 268, count[0]);
            int[] picture = new int[360 * 268];
            for (int y = 0; y < 270; y++) {
                for (int x = 0; x < 480; x++) {
                    int v = shown[y * 480 + x];
                    if (x < 60 || x >= 420) {
                        assertEquals(0, v, "bar at " + x + "," + y);
                    } else if (y >= 268) {
                        assertEquals(SENTINEL, v, "untouched at " + x + "," + y);
                    } else {
                        picture[y * 360 + x - 60] = v;
                    }
                }
            }
            int[] reference = Arrays.copyOf(scaledReference("slices.h264", 360, 268), 360 * 268);
            assertTrue(psnrInts(picture, reference) >= 45, "picture: " + psnrInts(picture, reference));
        }
    }

    @Test
    void sixteenByNineIntoFiveByFourGetsBlackRows() {
        try (H264Session session = new H264Session()) {
            int[] count = new int[1];
            int[] shown = firstFilled(session, H264Media.units(H264Media.stream("p720.h264")), 720, 576, count);
            assertEquals(720, session.width());
            assertEquals(576, session.height());
            assertEquals(720 * 404, count[0]);
            for (int i = 0; i < 86 * 720; i++) {
                assertEquals(0, shown[i], "top bar at " + i);
                assertEquals(0, shown[(86 + 404) * 720 + i], "bottom bar at " + i);
            }
            int[] picture = Arrays.copyOfRange(shown, 86 * 720, (86 + 404) * 720);
            int[] reference = Arrays.copyOf(scaledReference("p720.h264", 720, 404), 720 * 404);
            assertTrue(psnrInts(picture, reference) >= 45, "picture: " + psnrInts(picture, reference));
        }
    }

    @Test
    void aNewPictureSizeIsAnInvalidStreamOnceThenDecodingGoesOnAtTheNewSize() {
        try (H264Session session = new H264Session()) {
            List<byte[]> units = H264Media.units(H264Media.stream("change.h264"));
            int invalid = 0;
            int afterChange = 0;
            for (byte[] unit : units) {
                int result = session.decode(unit, Tavimbra.FORMAT_YUV420, 0, 0);
                if (result == -1) {
                    invalid++;
                } else if (result == 1) {
                    byte[] picture = session.fillBytes();
                    assertEquals(invalid == 0 ? 1280 * 720 * 3 / 2 : 640 * 360 * 3 / 2, picture.length);
                    afterChange += invalid;
                }
            }
            assertEquals(1, invalid);
            assertTrue(afterChange > 0);
            assertEquals(640, Tavimbra.getEncodedVideoWidth(session.handle));
            assertEquals(360, Tavimbra.getEncodedVideoHeight(session.handle));
        }
    }

    /**
     * A 1-pixel-wide target gives a display 0 pixels wide and no picture; the next initialisation, with no target,
     * keeps that display. Such a display can show nothing: every fill writes nothing and still frees the picture.
     */
    @Test
    void aDisplayWithAZeroSideFillsNothingAndReleasesEveryPicture() {
        try (H264Session session = new H264Session()) {
            int sequenceSets = 0;
            int pictures = 0;
            for (byte[] unit : H264Media.units(H264Media.stream("gop10.h264"))) {
                if ((unit[4] & 0x1F) == 7) {
                    sequenceSets++;
                }
                boolean first = sequenceSets < 2;
                int result = session.decode(unit, Tavimbra.FORMAT_RGB32, first ? 1 : 0, first ? 1000 : 0);
                assertTrue(result == 0 || result == 1, "result " + result);
                if (result == 1) {
                    pictures++;
                    assertEquals(640, session.width());
                    assertEquals(1000, session.height());
                    int[] picture = new int[session.width() * session.height()];
                    Arrays.fill(picture, SENTINEL);
                    assertEquals(0, Tavimbra.fillVideoBuffer(session.handle, picture, picture.length));
                    assertTrue(Arrays.stream(picture).allMatch(v -> v == SENTINEL), "nothing written");
                }
            }
            assertTrue(sequenceSets == 5 && pictures >= 35, sequenceSets + " sequence sets, " + pictures + " pictures");
        }
    }

    @Test
    void interlacedStreamReportsItsFieldOrder() {
        for (String name : new String[] {"tff.h264", "bff.h264", "p720.h264"}) {
            try (H264Session session = new H264Session()) {
                session.decodeAll(H264Media.units(H264Media.stream(name)), Tavimbra.FORMAT_YUV420, 0, 0);
                int expected = name.startsWith("tff") ? 2 : name.startsWith("bff") ? 3 : 0;
                assertEquals(expected, Tavimbra.getEncodedVideoInterlacingType(session.handle), name);
            }
        }
    }
}
