package com.vantrel.qorvista.test.audio;

import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.ShortBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.parallel.Execution;
import org.junit.jupiter.api.parallel.ExecutionMode;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The ISO/IEC 11172-4 compliance streams of layers I to III through the natives, against their reference PCM. */
@Execution(ExecutionMode.CONCURRENT)
class AudioComplianceTest {
    /** What a correct decoder reaches against every reference stream. */
    private static final double MIN_SNR_DB = 65.0;
    /** A Layer III decoder may run up to one frame ahead of the reference. */
    private static final int MAX_LEAD_SAMPLES = 1152;
    private static final int ALIGN_WINDOW = 20000;

    @BeforeAll
    static void quiet() {
        TraceRecorder.install();
        Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, false);
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"l1-fl3", "l1-fl4", "l1-fl5", "l1-fl6", "l1-fl7", "l1-fl8", "l2-fl13", "l2-fl14",
        "l2-fl15", "l2-fl16", "l3-compl", "l3-he_32khz", "l3-he_48khz", "l3-hecommon", "l3-si", "l3-si_block",
        "l3-si_huff"})
    void reachesTheReference(String name) throws IOException {
        Path dir = Path.of(System.getProperty("qv.testdata"), "mpeg-audio");
        byte[] stream = Files.readAllBytes(dir.resolve(name + ".bit"));
        List<byte[]> frames = AudioFrameSplitter.split(stream, Framing.MPEG);
        assertTrue(frames.size() > 5, "frames found");
        int channels = ((frames.get(0)[3] & 0xFF) >> 6) == 3 ? 1 : 2;
        short[] decoded = samples(NativeDecode.decodeAll(Tavimbra.CODEC_MPEG_AUDIO, frames));
        short[] reference = samples(Files.readAllBytes(dir.resolve(name + ".pcm")));

        int lead = bestLead(decoded, reference, channels);
        double snr = snr(decoded, lead * channels, reference, Math.min(decoded.length - lead * channels,
                reference.length));
        assertTrue(snr >= MIN_SNR_DB, name + ": " + snr + " dB at a lead of " + lead + " samples");
        assertTrue(decoded.length - lead * channels >= frames.size() * samplesPerFrame(frames.get(0)) * channels
                - MAX_LEAD_SAMPLES * channels, "every frame decoded");
    }

    private static int samplesPerFrame(byte[] frame) {
        return ((frame[1] >> 1) & 3) == 3 ? 384 : 1152;
    }

    /** The number of leading samples per channel to drop from ours that matches the reference best. */
    private static int bestLead(short[] decoded, short[] reference, int channels) {
        int best = 0;
        double bestSnr = Double.NEGATIVE_INFINITY;
        for (int lead = 0; lead <= MAX_LEAD_SAMPLES; lead++) {
            int length = Math.min(ALIGN_WINDOW, Math.min(decoded.length - lead * channels, reference.length));
            if (length <= 0) {
                break;
            }
            double snr = snr(decoded, lead * channels, reference, length);
            if (snr > bestSnr) {
                bestSnr = snr;
                best = lead;
            }
        }
        return best;
    }

    private static double snr(short[] decoded, int offset, short[] reference, int length) {
        double signal = 0;
        double noise = 0;
        for (int i = 0; i < length; i++) {
            double r = reference[i];
            double d = decoded[offset + i] - r;
            signal += r * r;
            noise += d * d;
        }
        if (noise == 0) {
            return Double.POSITIVE_INFINITY;
        }
        return 10 * Math.log10(signal / noise);
    }

    private static short[] samples(byte[] pcm) {
        ShortBuffer buffer = ByteBuffer.wrap(pcm).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer();
        short[] result = new short[buffer.remaining()];
        buffer.get(result);
        return result;
    }
}
