package com.vantrel.qorvista.test.audio;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** Drives one audio decoder through the natives as the Java application does, and makes test media. */
final class NativeDecode {
    static final int PCM_ARRAY = 32768;
    private static final java.util.concurrent.atomic.AtomicInteger NEXT_INSTANCE =
            new java.util.concurrent.atomic.AtomicInteger(100);

    private NativeDecode() {
    }

    /** Decodes every frame (decode, then fill) and returns the PCM of the frames that decoded. */
    static byte[] decodeAll(String codec, List<byte[]> frames) {
        int instance = NEXT_INSTANCE.getAndIncrement();
        long handle = Tavimbra.openAudioDecoder(codec.getBytes(java.nio.charset.StandardCharsets.US_ASCII), instance);
        assertNotEquals(0, handle, "decoder opened");
        try {
            ByteArrayOutputStream pcm = new ByteArrayOutputStream();
            byte[] buffer = new byte[PCM_ARRAY];
            for (byte[] frame : frames) {
                if (Tavimbra.decodeAudioData(handle, frame, frame.length) == 1) {
                    pcm.write(buffer, 0, Tavimbra.fillAudioBuffer(handle, buffer, buffer.length));
                }
            }
            return pcm.toByteArray();
        } finally {
            Tavimbra.closeAudioDecoder(handle, instance);
        }
    }

    /** Runs a command in dir and returns its standard output; fails the test when it fails. */
    static byte[] run(Path dir, String... command) throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command).directory(dir.toFile())
                .redirectError(ProcessBuilder.Redirect.DISCARD);
        Process process = builder.start();
        byte[] output;
        try (InputStream in = process.getInputStream()) {
            output = in.readAllBytes();
        }
        if (!process.waitFor(120, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("timed out: " + String.join(" ", command));
        }
        assertEquals(0, process.exitValue(), String.join(" ", command));
        return output;
    }

    /** A work directory of its own below the one the build gives the test. */
    static Path workDir(String name) throws IOException {
        Path base = Path.of(System.getProperty("qv.workdir", System.getProperty("java.io.tmpdir")));
        Files.createDirectories(base);
        return Files.createTempDirectory(base, name);
    }

    /** Sine and noise of the given shape, encoded by ffmpeg with the given output options into name. */
    static Path encode(Path dir, String name, int rate, int channels, double seconds, List<String> options)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=" + rate + ":duration=" + seconds, "-f", "lavfi", "-i",
                "anoisesrc=sample_rate=" + rate + ":duration=" + seconds + ":amplitude=0.05:seed=7",
                "-filter_complex", "amix=inputs=2", "-ac", Integer.toString(channels)));
        command.addAll(options);
        command.add(name);
        run(dir, command.toArray(new String[0]));
        return dir.resolve(name);
    }

    /** ffmpeg's own decode of a file to interleaved s16, with extra options before and after the input. */
    static byte[] ffmpegDecode(Path file, List<String> inputOptions, List<String> outputOptions)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-nostdin", "-v", "error"));
        command.addAll(inputOptions);
        command.addAll(List.of("-i", file.toString()));
        command.addAll(outputOptions);
        command.addAll(List.of("-f", "s16le", "-"));
        return run(file.getParent(), command.toArray(new String[0]));
    }
}
