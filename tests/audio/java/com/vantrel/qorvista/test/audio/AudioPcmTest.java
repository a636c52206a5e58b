package com.vantrel.qorvista.test.audio;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.parallel.Execution;
import org.junit.jupiter.api.parallel.ExecutionMode;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * PCM through the real natives against ffmpeg's own decode of the same file. Both run libavcodec's decoder and
 * the same 16-bit conversion, so the samples must match exactly.
 */
@Execution(ExecutionMode.CONCURRENT)
class AudioPcmTest {
    private static Path dir;

    @BeforeAll
    static void setUp() throws IOException {
        TraceRecorder.install();
        Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, false);
        dir = NativeDecode.workDir("pcm");
    }

    @AfterAll
    static void tearDown() throws IOException {
        try (Stream<Path> files = Files.walk(dir)) {
            files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }

    static Stream<Arguments> aac() {
        return Stream.of(Arguments.of(22050, 1, "64k"), Arguments.of(44100, 2, "128k"),
                Arguments.of(48000, 6, "384k"));
    }

    @ParameterizedTest(name = "AAC-LC ADTS {0} Hz, {1} channels")
    @MethodSource("aac")
    void aacAdts(int rate, int channels, String bitRate) throws Exception {
        Path file = encode("aac-" + rate + "-" + channels + ".aac", rate, channels,
                List.of("-c:a", "aac", "-b:a", bitRate, "-f", "adts"));
        List<byte[]> frames = frames(file, Framing.ADTS);
        byte[] pcm = NativeDecode.decodeAll(Tavimbra.CODEC_AAC, frames);
        assertEquals(frames.size() * 1024 * channels * 2, pcm.length, "1024 samples per channel per frame");
        assertSamePcm(NativeDecode.ffmpegDecode(file, List.of(), List.of()), pcm);
    }

    static Stream<Arguments> adif() {
        return Stream.of(Arguments.of(44100, 2), Arguments.of(22050, 1));
    }

    @ParameterizedTest(name = "AAC-LC ADIF {0} Hz, {1} channels")
    @MethodSource("adif")
    void aacAdifBuiltFromAdtsFrames(int rate, int channels) throws Exception {
        Path file = encode("adif-" + rate + "-" + channels + ".aac", rate, channels,
                List.of("-c:a", "aac", "-b:a", "96k", "-f", "adts"));
        List<byte[]> adif = AdifBuilder.frames(frames(file, Framing.ADTS));
        byte[] pcm = NativeDecode.decodeAll(Tavimbra.CODEC_AAC, adif);
        assertEquals(adif.size() * 1024 * channels * 2, pcm.length);
        assertSamePcm(NativeDecode.ffmpegDecode(file, List.of(), List.of()), pcm);
    }

    static Stream<Arguments> ac3() {
        List<Arguments> cases = new ArrayList<>();
        for (int rate : new int[] {48000, 44100, 32000}) {
            cases.add(Arguments.of(rate, 2, "192k"));
            cases.add(Arguments.of(rate, 1, "96k"));
            cases.add(Arguments.of(rate, 6, "384k"));
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "AC-3 {0} Hz, {1} channels, mixed to 2/0 without LFE")
    @MethodSource("ac3")
    void ac3MixedDownToTwoChannels(int rate, int channels, String bitRate) throws Exception {
        Path file = encode("ac3-" + rate + "-" + channels + ".ac3", rate, channels,
                List.of("-c:a", "ac3", "-b:a", bitRate));
        List<byte[]> frames = frames(file, Framing.AC3);
        byte[] pcm = NativeDecode.decodeAll(Tavimbra.CODEC_AC3, frames);
        assertEquals(frames.size() * 6144, pcm.length, "1536 sample pairs per frame");
        // The decoder's own A/52 downmix to stereo; a mono stream is then spread to both channels.
        assertSamePcm(NativeDecode.ffmpegDecode(file, List.of("-downmix", "stereo"), List.of("-ac", "2")), pcm);
    }

    static Stream<Arguments> mpeg() {
        List<Arguments> cases = new ArrayList<>();
        for (int rate : new int[] {32000, 44100, 48000}) {
            for (int channels = 1; channels <= 2; channels++) {
                cases.add(Arguments.of(2, rate, channels));
                cases.add(Arguments.of(3, rate, channels));
            }
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "MPEG-1 Layer {0}, {1} Hz, {2} channels")
    @MethodSource("mpeg")
    void mpegAudio(int layer, int rate, int channels) throws Exception {
        // lame and twolame through ffmpeg; no Xing/LAME tag frame, which ffmpeg's reader would trim.
        Path file = layer == 2
                ? encode("l2-" + rate + "-" + channels + ".mp2", rate, channels, List.of("-c:a", "libtwolame", "-b:a",
                        channels == 1 ? "96k" : "192k", "-mode", channels == 1 ? "mono" : "stereo"))
                : encode("l3-" + rate + "-" + channels + ".mp3", rate, channels,
                        List.of("-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"));
        List<byte[]> frames = frames(file, Framing.MPEG);
        byte[] pcm = NativeDecode.decodeAll(Tavimbra.CODEC_MPEG_AUDIO, frames);
        assertEquals(frames.size() * 1152 * channels * 2, pcm.length);
        assertSamePcm(NativeDecode.ffmpegDecode(file, List.of(), List.of()), pcm);
    }

    private static Path encode(String name, int rate, int channels, List<String> options) throws Exception {
        return NativeDecode.encode(dir, name, rate, channels, 1.0, options);
    }

    private static List<byte[]> frames(Path file, Framing framing) throws IOException {
        List<byte[]> frames = AudioFrameSplitter.split(Files.readAllBytes(file), framing);
        assertTrue(frames.size() >= 10, "frames in " + file);
        return frames;
    }

    // 32-bit x86 libavcodec takes other SIMD paths than the x86_64 ffmpeg that made the reference:
    // its float decoders round some samples 1 LSB apart.
    private static final int SAMPLE_TOLERANCE = System.getProperty("os.arch").matches("i[3-6]86|x86") ? 1 : 0;

    static void assertSamePcm(byte[] expected, byte[] actual) {
        int common = Math.min(expected.length, actual.length) & ~1;
        for (int i = 0; i < common; i += 2) {
            int want = (short) ((expected[i] & 0xff) | (expected[i + 1] << 8));
            int got = (short) ((actual[i] & 0xff) | (actual[i + 1] << 8));
            if (Math.abs(want - got) > SAMPLE_TOLERANCE) {
                assertEquals(want, got, "first difference at byte " + i + " of " + common);
            }
        }
        assertEquals(expected.length, actual.length, "PCM length");
    }
}
