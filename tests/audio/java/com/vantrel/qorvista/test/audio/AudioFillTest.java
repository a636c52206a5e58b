package com.vantrel.qorvista.test.audio;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The fill native on a real AC-3 decoder: the PCM block stays until the next decode. */
class AudioFillTest {
    private static final int INSTANCE = 31;
    private static Path dir;
    private static List<byte[]> frames;

    @BeforeAll
    static void encode() throws Exception {
        TraceRecorder.install();
        dir = NativeDecode.workDir("fill");
        Path file = NativeDecode.encode(dir, "fill.ac3", 48000, 6, 0.3, List.of("-c:a", "ac3", "-b:a", "448k"));
        frames = AudioFrameSplitter.split(Files.readAllBytes(file), Framing.AC3);
    }

    @AfterAll
    static void remove() {
        for (java.io.File f : dir.toFile().listFiles()) {
            f.delete();
        }
        dir.toFile().delete();
    }

    @Test
    void fillCopiesTheLastFramesPcmAsOftenAsAsked() {
        long handle = Tavimbra.openAudioDecoder(Tavimbra.CODEC_AC3.getBytes(StandardCharsets.US_ASCII), INSTANCE);
        try {
            byte[] buffer = new byte[8192];
            assertEquals(0, Tavimbra.fillAudioBuffer(handle, buffer, buffer.length), "nothing decoded yet");

            assertEquals(1, Tavimbra.decodeAudioData(handle, frames.get(0), frames.get(0).length));
            assertEquals(0, Tavimbra.fillAudioBuffer(handle, buffer, 6143), "one byte too small");
            assertEquals(6144, Tavimbra.fillAudioBuffer(handle, buffer, buffer.length));
            byte[] first = Arrays.copyOf(buffer, 6144);
            Arrays.fill(buffer, (byte) 0x5A);
            assertEquals(6144, Tavimbra.fillAudioBuffer(handle, buffer, 6144));
            assertArrayEquals(first, Arrays.copyOf(buffer, 6144), "the same PCM again");
            assertEquals(0x5A, buffer[6144], "nothing past the block");

            byte[] tooLong = Arrays.copyOf(frames.get(1), 32765);
            assertEquals(-1, Tavimbra.decodeAudioData(handle, tooLong, tooLong.length), "does not fit the input");
            assertEquals(0, Tavimbra.fillAudioBuffer(handle, buffer, buffer.length), "nothing decoded");
            assertEquals(1, Tavimbra.decodeAudioData(handle, frames.get(2), frames.get(2).length));
        } finally {
            Tavimbra.closeAudioDecoder(handle, INSTANCE);
        }
    }

    @Test
    void firstFrameWithoutHeaderGivesNothingToFill() {
        long handle = Tavimbra.openAudioDecoder(Tavimbra.CODEC_MPEG_AUDIO.getBytes(StandardCharsets.US_ASCII),
                INSTANCE + 1);
        try {
            byte[] junk = new byte[400];
            assertEquals(0, Tavimbra.decodeAudioData(handle, junk, junk.length));
            assertEquals(0, Tavimbra.fillAudioBuffer(handle, new byte[8192], 8192));
        } finally {
            Tavimbra.closeAudioDecoder(handle, INSTANCE + 1);
        }
    }
}
