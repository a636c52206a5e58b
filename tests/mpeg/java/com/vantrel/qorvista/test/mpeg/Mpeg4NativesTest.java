package com.vantrel.qorvista.test.mpeg;

import static com.vantrel.qorvista.test.mpeg.Mpeg2NativesTest.bytes;
import static com.vantrel.qorvista.test.mpeg.Mpeg2NativesTest.indexOf;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter;
import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter.Kind;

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

/** The MPEG-4 part 2 decoder through the real natives, with streams made by ffmpeg. */
class Mpeg4NativesTest {
    static final int MIB = 1048576;
    static final String PREFIX = "IppVideoDecoderMPEG4::decode[";

    @BeforeAll
    static void install() {
        TraceRecorder.install();
    }

    @BeforeEach
    void clear() {
        TraceRecorder.clear();
    }

    static Path mpeg4(String name, String... more) {
        List<String> args = new ArrayList<>(List.of("-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "2"));
        args.addAll(Arrays.asList(more));
        args.addAll(List.of("-f", "m4v"));
        return Media.stream(name, "720x576", 13, args.toArray(new String[0]));
    }

    static List<byte[]> units(Path stream) {
        return ElementaryStreamSplitter.split(Media.bytes(stream), Kind.MPEG4);
    }

    static List<String> decoderLines(VideoSession session) {
        return TraceRecorder.lines().stream().filter(l -> l.text().startsWith("IppVideoDecoderMPEG4::"))
                .map(l -> l.level() + "|" + l.text().replace("[" + session.id + "]", "[]")).toList();
    }

    static List<byte[]> decodeEach(Path stream, int format, List<Integer> unitOfPicture, int polarity) {
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            List<byte[]> pictures = session.decodeAll(units(stream), format, 0, 0, unitOfPicture);
            assertEquals(720, Tavimbra.getEncodedVideoWidth(session.handle));
            assertEquals(576, Tavimbra.getEncodedVideoHeight(session.handle));
            assertEquals(polarity, Tavimbra.getEncodedVideoInterlacingType(session.handle));
            return pictures;
        }
    }

    // Progressive streams are neither blended nor (at their own size) resized: YUV is ffmpeg's decode byte for byte.
    @ParameterizedTest
    @CsvSource({"p576.m4v, +aic", "q576.m4v, +qpel+mv4"})
    void progressivePicturesAreFfmpegsOwnInDisplayOrder(String name, String flags) {
        Path stream = mpeg4(name, "-flags", flags);
        int yuvSize = 720 * 576 * 3 / 2;
        byte[] yuv = Media.reference(stream, null, "yuv420p", "neighbor");
        List<Integer> unitOfPicture = new ArrayList<>();
        List<byte[]> pictures = decodeEach(stream, Tavimbra.FORMAT_YUV420, unitOfPicture, 0);
        assertEquals(1, unitOfPicture.get(0), "the first picture comes with the second reference picture");
        assertEquals(yuv.length / yuvSize - 1, pictures.size());
        for (int i = 0; i < pictures.size(); i++) {
            assertSamePicture(Arrays.copyOfRange(yuv, i * yuvSize, (i + 1) * yuvSize), pictures.get(i), "picture " + i);
        }

        int rgbSize = 720 * 576 * 4;
        byte[] rgb = Media.reference(stream, null, "bgr0", "neighbor");
        List<byte[]> rgbPictures = decodeEach(stream, Tavimbra.FORMAT_RGB32, null, 0);
        assertEquals(pictures.size(), rgbPictures.size());
        for (int i = 0; i < rgbPictures.size(); i++) {
            double psnr = Media.psnr(rgbPictures.get(i), 0, rgb, i * rgbSize, rgbSize, 4);
            assertTrue(psnr >= 45, "picture " + i + ": " + psnr);
        }
    }

    // 32-bit x86 libavcodec takes an inverse DCT that is not bit-exact with the one of the x86_64 ffmpeg
    // that made the reference: a sample may be 1 apart there.
    private static final int SAMPLE_TOLERANCE = System.getProperty("os.arch").matches("i[3-6]86|x86") ? 1 : 0;

    private static void assertSamePicture(byte[] expected, byte[] actual, String what) {
        assertEquals(expected.length, actual.length, what);
        for (int i = 0; i < expected.length; i++) {
            if (Math.abs((expected[i] & 0xFF) - (actual[i] & 0xFF)) > SAMPLE_TOLERANCE) {
                assertEquals(expected[i], actual[i], what + " at index " + i);
            }
        }
    }

    // Interlaced streams are blended: against libpostproc's linear blend, which rounds twice, 50 dB; against
    // ffmpeg's plain decode the same pictures stay well below that.
    @ParameterizedTest
    @CsvSource({"i576t.m4v, 1, 2", "i576b.m4v, 0, 3"})
    void interlacedPicturesAreBlended(String name, String top, int polarity) {
        Path stream = mpeg4(name, "-flags", "+ilme+ildct", "-top", top);
        int size = 720 * 576 * 3 / 2;
        byte[] blended = Media.reference(stream, "pp=lb", "yuv420p", "bilinear");
        byte[] plain = Media.reference(stream, null, "yuv420p", "bilinear");
        List<byte[]> pictures = decodeEach(stream, Tavimbra.FORMAT_YUV420, null, polarity);
        assertEquals(blended.length / size - 1, pictures.size());
        for (int i = 0; i < pictures.size(); i++) {
            double psnr = Media.psnr(pictures.get(i), 0, blended, i * size, size, 1);
            assertTrue(psnr >= 50, "picture " + i + ": " + psnr);
            assertTrue(Media.psnr(pictures.get(i), 0, plain, i * size, size, 1) < 45, "picture " + i + " unblended");
        }
    }

    @Test
    void logLinesFromTheFirstUnitOn() {
        List<byte[]> units = units(mpeg4("p576.m4v", "-flags", "+aic"));
        byte[] first = units.get(0);
        byte[] vop = units.get(1);
        byte[] volOnward = Arrays.copyOfRange(first, indexOf(first, 0x20), first.length);
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            // Units before a visual object sequence are dropped.
            for (byte[] unit : new byte[][] {vop, volOnward}) {
                TraceRecorder.clear();
                assertEquals(0, session.decode(unit));
                assertEquals(List.of("1|" + PREFIX + "] -> Entering with size = " + unit.length), decoderLines(session));
            }
            TraceRecorder.clear();
            assertEquals(0, session.decode(first));
            assertEquals(List.of("1|" + PREFIX + "] -> Entering with size = " + first.length,
                    "1|" + PREFIX + "] -> State = DECODER_STATE_SYNC", "1|" + PREFIX + "] -> State = DECODER_STATE_LOADING",
                    "1|" + PREFIX + "] -> PICTURE SIZE(720x576)", "1|" + PREFIX + "] -> State = DECODER_STATE_RUNNING"),
                    decoderLines(session));
            for (byte[] unit : new byte[][] {vop, first}) {
                TraceRecorder.clear();
                int result = session.decode(unit, Tavimbra.FORMAT_YUV420, 352, 288);
                List<String> lines = decoderLines(session);
                assertEquals("1|" + PREFIX + "] -> DECODING MPEG4(" + (unit[3] & 0xFF) + "), SIZE(" + unit.length + ")",
                        lines.get(1));
                assertEquals(result == 1 ? 3 : 2, lines.size(), lines.toString());
                if (result == 1) {
                    assertTrue(lines.get(2).matches("1\\|" + PREFIX.replace("[", "\\[")
                            + "\\] -> FRAME\\(\\d+\\), DECODED SIZE\\(1658880\\), TIME\\(\\d+\\)"), lines.get(2));
                }
            }
            // A repeated visual object sequence initialises nothing.
            assertEquals(720, session.width());
        }
    }

    @Test
    void aFirstUnitWithoutVideoObjectLayerFailsAndTheNextOneStarts() {
        List<byte[]> units = units(mpeg4("p576.m4v", "-flags", "+aic"));
        byte[] first = units.get(0);
        byte[] sequenceOnly = Arrays.copyOf(first, indexOf(first, 0xB5));
        byte[] withoutLayer = Arrays.copyOf(first, indexOf(first, 0x20));
        byte[] garbage = new byte[400];
        new Random(3).nextBytes(garbage);
        System.arraycopy(bytes(0, 0, 1, 0xB0), 0, garbage, 0, 4);
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            for (byte[] unit : new byte[][] {sequenceOnly, withoutLayer, garbage, bytes(0, 0, 1, 0xB0),
                    bytes(0, 0, 1, 0xB0, 0xF5, 0)}) {
                TraceRecorder.clear();
                assertEquals(0, session.decode(unit));
                assertTrue(decoderLines(session).contains("4|" + PREFIX + "] -> Failed init decoder"),
                        decoderLines(session).toString());
                assertEquals(0, session.fillBytes().length);
            }
            TraceRecorder.clear();
            assertEquals(List.of(0, 0), List.of(session.decode(bytes(0, 0, 1)), session.decode(bytes(9, 0, 1, 0xB0))));
            assertEquals(List.of("4|" + PREFIX + "] -> Data is not aligned properly",
                    "4|" + PREFIX + "] -> Data is not aligned properly"), decoderLines(session));
            assertEquals(0, session.decode(first));
            assertEquals(1, session.decode(units.get(1)));
        }
    }

    @Test
    void overflowsInSyncAndWhileRunning() {
        List<byte[]> units = units(mpeg4("p576.m4v", "-flags", "+aic"));
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            TraceRecorder.clear();
            assertEquals(0, session.decode(Arrays.copyOf(units.get(0), MIB + 1)));
            assertTrue(decoderLines(session).contains("1|" + PREFIX + "] -> MPEG4 input data overflow: UMC_ERR_NOT_INITIALIZED"));
            assertEquals(0, session.width());

            assertEquals(0, session.decode(units.get(0), Tavimbra.FORMAT_RGB32, 0, 0));
            assertEquals(1, session.decode(Arrays.copyOf(units.get(1), MIB), Tavimbra.FORMAT_RGB32, 0, 0), "1 MiB is accepted");
            TraceRecorder.clear();
            assertEquals(-1, session.decode(Arrays.copyOf(units.get(2), MIB + 1)));
            assertTrue(decoderLines(session).contains("3|" + PREFIX + "] -> NAL input data overflow: UMC_ERR_INVALID_STREAM"));
            assertEquals(0, session.fillBytes().length);

            // Back in IDLE: the next visual object sequence starts again with its own call's target.
            assertEquals(0, session.decode(units.get(3)));
            assertEquals(0, session.decode(units.get(0), Tavimbra.FORMAT_YUV420, 640, 480));
            assertEquals(640, session.width());
            assertEquals(640 * 480 * 3 / 2, session.fillBytes().length);
        }
    }

    @Test
    void aFullBufferUnitIsAcceptedInSync() {
        List<byte[]> units = units(mpeg4("p576.m4v", "-flags", "+aic"));
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            assertEquals(0, session.decode(Arrays.copyOf(units.get(0), MIB)));
            assertEquals(720, session.width());
            assertEquals(1, session.decode(units.get(1)));
        }
    }
}
