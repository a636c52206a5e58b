package com.vantrel.qorvista.test.demo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.demo.Codec;
import com.vantrel.qorvista.demo.DecodeTool;
import com.vantrel.qorvista.demo.Samples;
import com.vantrel.qorvista.demo.streams.H264Chunker;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.ChildJvm;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.TimeUnit;

import javax.imageio.ImageIO;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

/** The tool on a sample of each codec, and its failures. */
class DecodeToolTest {

    /** Where the picture sits on the canvas, and two colours just inside its left and right edges. */
    record Video(Codec codec, int canvasW, int canvasH, int pictureW, int pictureH, int encodedW, int encodedH,
            int interlace, int minPictures, int maxPictures, int leftColour, int rightColour) {
    }

    private static final int RED = 0xFF0000;
    private static final int CYAN = 0x00FFFF;
    private static final int GREY = 0xC0C0C0;
    private static final int BLUE = 0x0000C0;

    static List<Video> videos() {
        return List.of(
            // 4:3 into 16:9: pillarbox of 80 columns each side. The decoder keeps the pictures it holds for
            // reordering (x264's B-frames) at the end of the stream: the Java class has no flush.
            new Video(Codec.H264, 640, 360, 480, 360, 320, 240, 0, Samples.PICTURES - 3, Samples.PICTURES, RED, CYAN),
            // 16:9 into 4:3: letterbox of 60 rows each side; the decoder never delivers the last picture.
            new Video(Codec.MPEG2, 640, 480, 640, 360, 720, 576, 2, Samples.PICTURES - 1, Samples.PICTURES - 1,
                    GREY, BLUE),
            new Video(Codec.MPEG4, 480, 360, 480, 360, 352, 288, 0, Samples.PICTURES, Samples.PICTURES, RED, CYAN));
    }

    static Tool.Run decodeSample(Codec codec, String outName, String... extra) {
        Samples.Sample sample = Tool.sample(codec);
        List<String> args = new ArrayList<>(List.of("-o", Tool.dir().resolve(outName).toString()));
        args.addAll(sample.toolArgs());
        args.addAll(List.of(extra));
        args.add(sample.file().toString());
        return Tool.run(args);
    }

    @ParameterizedTest
    @MethodSource("videos")
    void videoSampleGivesPicturesWithTheirBars(Video v) throws IOException {
        Tool.Run run = decodeSample(v.codec(), "video-" + v.codec(), "-p", "1,last", "--sheet", "6");
        assertEquals(0, run.status(), run.err());
        assertEquals("", run.err());
        int pictures = run.numbers("pictures").get(0).intValue();
        assertTrue(pictures >= v.minPictures() && pictures <= v.maxPictures(), run.out());
        List<Long> results = run.numbers("results");
        long calls = run.numbers("calls").get(0);
        assertEquals(List.of(1L, results.get(1), 0L, results.get(3), -1L, 0L), results);
        assertEquals(calls, results.get(1) + results.get(3));
        assertEquals(List.of((long) v.encodedW(), (long) v.encodedH(), (long) v.interlace()),
                run.numbers("encoded").subList(0, 3));
        List<Long> picture = run.numbers("picture");
        assertEquals(List.of((long) v.canvasW(), (long) v.canvasH()), picture.subList(0, 2));
        assertEquals((long) v.pictureW() * v.pictureH(), picture.get(picture.size() - 1), run.out());

        Path out = Tool.dir().resolve("video-" + v.codec());
        String base = Tool.sample(v.codec()).file().getFileName().toString().replaceFirst("\\.[^.]*$", "");
        for (int n : new int[] {1, pictures}) {
            BufferedImage image = ImageIO.read(out.resolve(base + "-" + n + ".png").toFile());
            assertNotNull(image, "picture " + n);
            assertPlaced(v, image);
        }
        assertNotNull(ImageIO.read(out.resolve(base + "-sheet.png").toFile()));
    }

    // Black exactly where the bars are; the stream's colours just inside the picture's edges.
    static void assertPlaced(Video v, BufferedImage image) {
        assertEquals(v.canvasW(), image.getWidth());
        assertEquals(v.canvasH(), image.getHeight());
        int left = (v.canvasW() - v.pictureW()) / 2;
        int top = (v.canvasH() - v.pictureH()) / 2;
        for (int y = 0; y < v.canvasH(); y++) {
            for (int x = 0; x < v.canvasW(); x++) {
                boolean inside = x >= left && x < left + v.pictureW() && y >= top && y < top + v.pictureH();
                if (!inside) {
                    assertEquals(0, image.getRGB(x, y) & 0xFFFFFF, "bar at " + x + "," + y);
                }
            }
        }
        // testsrc2 has its plain edge colours low in the picture, smptebars high.
        int y = v.leftColour() == RED ? top + v.pictureH() * 3 / 4 : top + v.pictureH() / 4;
        assertNear(v.leftColour(), image.getRGB(left + 2, y), "left edge");
        assertNear(v.rightColour(), image.getRGB(left + v.pictureW() - 3, y), "right edge");
    }

    static void assertNear(int expected, int actual, String where) {
        for (int shift = 0; shift <= 16; shift += 8) {
            int e = (expected >> shift) & 0xFF;
            int a = (actual >> shift) & 0xFF;
            assertTrue(Math.abs(e - a) < 48, where + String.format(": %06X, expected near %06X", actual & 0xFFFFFF,
                    expected));
        }
    }

    @Test
    void h264PicturesDoNotDependOnTheFeeding() throws IOException {
        byte[] wide = H264Chunker.withLongStartCodes(Tool.bytes(Tool.sample(Codec.H264).file()));
        Tool.Run units = decodeSample(Codec.H264, "units", "-p", "60");
        assertEquals(0, units.status(), units.err());
        // x264 starts the stream with a start code: one call per start code, then the end-of-stream unit.
        assertEquals(startCodes(wide) + 1, units.numbers("calls").get(0), units.out());
        BufferedImage expected = ImageIO.read(Tool.dir().resolve("units/sample-h264-60.png").toFile());
        for (int chunk : new int[] {188, 1316}) {
            Tool.Run run = decodeSample(Codec.H264, "chunk" + chunk, "--chunk", Integer.toString(chunk), "-p", "60");
            assertEquals(0, run.status(), run.err());
            assertEquals((wide.length + chunk - 1) / chunk + 1, run.numbers("calls").get(0), run.out());
            assertEquals(units.numbers("pictures"), run.numbers("pictures"));
            BufferedImage image = ImageIO.read(Tool.dir().resolve("chunk" + chunk + "/sample-h264-60.png").toFile());
            assertArrayEquals(expected.getRGB(0, 0, 640, 360, null, 0, 640), image.getRGB(0, 0, 640, 360, null, 0, 640),
                    "chunks of " + chunk);
        }
    }

    private static long startCodes(byte[] s) {
        long n = 0;
        for (int at = Tool.startCode(s, 0); at >= 0; at = Tool.startCode(s, at + 4)) {
            n++;
        }
        return n;
    }

    @Test
    void h264OfTinyPredictedPicturesDecodesWithTheDefaults() {
        // Still bars: predicted pictures of a few dozen bytes, many of them to a 1316-byte chunk, which would
        // overflow the decoder's pool of four ready pictures within one call.
        Path bars = Tool.ffmpeg("bars.h264", "-f", "lavfi", "-i", "smptehdbars=size=1280x720:rate=30", "-t", "3",
                "-c:v", "libx264", "-profile:v", "baseline", "-x264-params", "slices=4:aud=1:keyint=30", "-f", "h264");
        Tool.Run run = Tool.run(List.of("-o", Tool.dir().resolve("bars").toString(), bars.toString()));
        assertEquals(0, run.status(), run.err());
        List<Long> results = run.numbers("results");
        assertEquals(0L, results.get(5), run.out());
        long pictures = run.numbers("pictures").get(0);
        assertTrue(pictures >= 85 && pictures <= 90, run.out());
        // Each call completes at most one picture.
        assertEquals(results.get(1), pictures, run.out());
    }

    @Test
    void yuvOutputShowsThePicturesOfRgb() throws IOException {
        Video v = videos().get(1);
        Tool.Run rgb = decodeSample(Codec.MPEG2, "rgb", "-p", "7");
        Tool.Run yuv = decodeSample(Codec.MPEG2, "yuv", "-f", "yuv420", "-p", "7");
        assertEquals(0, yuv.status(), yuv.err());
        assertEquals(rgb.numbers("pictures"), yuv.numbers("pictures"));
        List<Long> picture = yuv.numbers("picture");
        assertEquals(v.pictureW() * v.pictureH() * 3 / 2, picture.get(picture.size() - 1), yuv.out());
        BufferedImage a = ImageIO.read(Tool.dir().resolve("rgb/sample-mpeg2-7.png").toFile());
        BufferedImage b = ImageIO.read(Tool.dir().resolve("yuv/sample-mpeg2-7.png").toFile());
        assertPlaced(v, b);
        long diff = 0;
        for (int y = 0; y < a.getHeight(); y++) {
            for (int x = 0; x < a.getWidth(); x++) {
                for (int shift = 0; shift <= 16; shift += 8) {
                    diff += Math.abs((a.getRGB(x, y) >> shift & 0xFF) - (b.getRGB(x, y) >> shift & 0xFF));
                }
            }
        }
        double mean = diff / (3.0 * a.getWidth() * a.getHeight());
        assertTrue(mean < 4, "mean difference " + mean);
    }

    /** PCM format of each audio sample and the sine it was made from. */
    record Audio(Codec codec, int rate, int channels, int samplesPerFrame, int frequency) {
    }

    static List<Audio> audios() {
        return List.of(new Audio(Codec.AAC, 44100, 2, 1024, 440), new Audio(Codec.AC3, 48000, 2, 1536, 660),
                new Audio(Codec.MPEG_AUDIO, 44100, 2, 1152, 880));
    }

    @ParameterizedTest
    @MethodSource("audios")
    void audioSampleGivesAWavOfEveryFrame(Audio a) throws IOException {
        Tool.Run run = decodeSample(a.codec(), "audio-" + a.codec());
        assertEquals(0, run.status(), run.err());
        List<Long> frames = run.numbers("frames");
        long n = frames.get(0);
        assertEquals(n, frames.get(1), run.out());
        assertEquals(List.of(1L, n, 0L, 0L, -1L, 0L), run.numbers("results"));
        double seconds = (double) n * a.samplesPerFrame() / a.rate();
        assertTrue(seconds >= Samples.SECONDS - 0.05 && seconds < Samples.SECONDS + 0.3, seconds + " s");

        String base = Tool.sample(a.codec()).file().getFileName().toString().replaceFirst("\\.[^.]*$", "");
        ByteBuffer wav = ByteBuffer.wrap(Tool.bytes(Tool.dir().resolve("audio-" + a.codec()).resolve(base + ".wav")))
                .order(ByteOrder.LITTLE_ENDIAN);
        assertEquals("RIFF", new String(wav.array(), 0, 4, StandardCharsets.US_ASCII));
        assertEquals(wav.capacity() - 8, wav.getInt(4));
        assertEquals(1, wav.getShort(20));
        assertEquals(a.channels(), wav.getShort(22));
        assertEquals(a.rate(), wav.getInt(24));
        assertEquals(16, wav.getShort(34));
        long dataBytes = n * a.samplesPerFrame() * a.channels() * 2;
        assertEquals(dataBytes, wav.getInt(40));
        assertEquals(44 + dataBytes, wav.capacity());

        // The sine at its frequency, from the zero crossings of the left channel over the middle second.
        int crossings = 0;
        int frameBytes = 2 * a.channels();
        int start = 44 + frameBytes * (int) (n * a.samplesPerFrame() / 2 - a.rate() / 2);
        short previous = wav.getShort(start);
        for (int i = 1; i < a.rate(); i++) {
            short s = wav.getShort(start + i * frameBytes);
            if ((previous < 0) != (s < 0)) {
                crossings++;
            }
            previous = s;
        }
        assertEquals(2.0 * a.frequency(), crossings, 0.03 * 2 * a.frequency(), "zero crossings in one second");
    }

    static List<Arguments> failures() {
        byte[] random = new byte[4000];
        new Random(3).nextBytes(random);
        random[0] = 0x55;
        Path noise = Tool.write("noise.bin", random);
        Path adif = Tool.write("adif.aac", Arrays.copyOf("ADIF".getBytes(StandardCharsets.US_ASCII), 400));
        Path empty = Tool.write("empty.bin", new byte[0]);
        // An MPEG-4 stream without its headers: pictures the decoder cannot start on.
        Path headless = Tool.write("headless.m4v", picturesOnly(Tool.bytes(Tool.sample(Codec.MPEG4).file())));
        String missing = Tool.dir().resolve("no-such.h264").toString();
        return List.of(
            Arguments.of(List.of(missing), 1, "no such file: " + missing),
            Arguments.of(List.of("-c", "vc1", noise.toString()), 2, "unknown codec: vc1"),
            Arguments.of(List.of(noise.toString()), 1, "cannot tell the codec of " + noise),
            Arguments.of(List.of(empty.toString()), 1, "cannot tell the codec of " + empty),
            Arguments.of(List.of("-c", "mpeg2", noise.toString()), 1, "nothing decodable in " + noise),
            Arguments.of(List.of("-c", "ac3", noise.toString()), 1, "nothing decodable in " + noise),
            Arguments.of(List.of("-c", "mpeg4", headless.toString()), 1, "nothing decodable in " + headless),
            Arguments.of(List.of(adif.toString()), 1, adif + " is ADIF AAC"),
            Arguments.of(List.of("-s", "640", noise.toString()), 2, "size is WIDTHxHEIGHT"),
            Arguments.of(List.of(), 2, "usage: "));
    }

    // The picture units of an MPEG-4 stream, without any of the headers between them.
    private static byte[] picturesOnly(byte[] s) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int picture = -1;
        for (int i = 0; i + 3 < s.length; i++) {
            if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
                if (picture >= 0) {
                    out.write(s, picture, i - picture);
                }
                picture = (s[i + 3] & 0xFF) == 0xB6 ? i : -1;
            }
        }
        if (picture >= 0) {
            out.write(s, picture, s.length - picture);
        }
        return out.toByteArray();
    }

    @ParameterizedTest
    @MethodSource("failures")
    void failureIsOneLineAndAStatus(List<String> args, int status, String message) {
        Tool.Run run = Tool.run(args);
        assertEquals(status, run.status(), run.err());
        assertEquals("", run.out());
        assertEquals(1, run.err().lines().count(), run.err());
        assertTrue(run.err().startsWith("tavimbra-decode: " + message), run.err());
    }

    @ParameterizedTest
    @EnumSource(names = {"MPEG4", "AAC"})
    void mainExitsWithTheStatus(Codec codec) throws Exception {
        Path missing = Tool.dir().resolve("missing-" + codec);
        for (Path input : List.of(Tool.sample(codec).file(), missing)) {
            List<String> command = ChildJvm.command(DecodeTool.class, List.of(Tavimbra.class), "-o",
                    Tool.dir().resolve("main").toString(), input.toString());
            Process process = new ProcessBuilder(command).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            String err = new String(process.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(process.waitFor(60, TimeUnit.SECONDS));
            boolean good = input.equals(missing) ? process.exitValue() == 1 && err.equals(
                    "tavimbra-decode: no such file: " + missing + "\n") : process.exitValue() == 0 && err.isEmpty();
            assertTrue(good, input + ": status " + process.exitValue() + ", " + err);
        }
        assertTrue(Files.isDirectory(Tool.dir().resolve("main")));
    }
}
