package com.vantrel.qorvista.test.mpeg;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/** Test streams made with Debian's ffmpeg, and ffmpeg's own decodes of them. */
final class Media {
    private static Path dir;
    private static final Map<String, Path> STREAMS = new HashMap<>();

    private Media() {
    }

    private static synchronized Path dir() {
        if (dir == null) {
            try {
                String work = System.getProperty("qv.workdir");
                Path parent = work != null ? Files.createDirectories(Path.of(work)) : null;
                dir = parent != null ? Files.createTempDirectory(parent, "media") : Files.createTempDirectory("media");
                dir.toFile().deleteOnExit();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        return dir;
    }

    static void run(List<String> command, File output) {
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT);
            builder.redirectOutput(output);
            Process process = builder.start();
            assertEquals(0, process.waitFor(), String.join(" ", command));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    /**
     * A stream of testsrc2 pictures at the size given, coded with the encoder arguments; made once per name.
     */
    static synchronized Path stream(String name, String size, int pictures, String... encoderArgs) {
        Path path = STREAMS.get(name);
        if (path == null) {
            path = dir().resolve(name);
            List<String> command = new ArrayList<>(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi",
                    "-i", "testsrc2=s=" + size + ":r=25", "-frames:v", Integer.toString(pictures)));
            command.addAll(Arrays.asList(encoderArgs));
            command.add(path.toString());
            run(command, dir().resolve(name + ".log").toFile());
            STREAMS.put(name, path);
        }
        return path;
    }

    static byte[] bytes(Path path) {
        try {
            return Files.readAllBytes(path);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /**
     * ffmpeg's decode of the stream through the filter (or none), as raw pictures of pixFmt. Decoded in one
     * thread like ours: libavcodec's frame threads give other B-pictures for interlaced MPEG-4 streams.
     */
    static byte[] reference(Path stream, String filter, String pixFmt, String swsFlags) {
        Path out = dir().resolve(stream.getFileName() + "." + Math.abs((filter + pixFmt + swsFlags).hashCode()) + ".raw");
        if (!Files.exists(out)) {
            List<String> command = new ArrayList<>(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-threads", "1",
                    "-i", stream.toString(), "-sws_flags", swsFlags));
            if (filter != null) {
                command.addAll(List.of("-vf", filter));
            }
            command.addAll(List.of("-f", "rawvideo", "-pix_fmt", pixFmt, out.toString()));
            run(command, dir().resolve(out.getFileName() + ".log").toFile());
        }
        return bytes(out);
    }

    /** PSNR over n bytes; with step 4 only the first 3 bytes of each group of 4 count (RGB of RGB32). */
    static double psnr(byte[] a, int aOffset, byte[] b, int bOffset, int n, int step) {
        double sum = 0;
        long count = 0;
        for (int i = 0; i < n; i++) {
            if (step == 4 && i % 4 == 3) {
                continue;
            }
            int d = (a[aOffset + i] & 0xFF) - (b[bOffset + i] & 0xFF);
            sum += d * d;
            count++;
        }
        return sum == 0 ? Double.POSITIVE_INFINITY : 10 * Math.log10(255.0 * 255.0 * count / sum);
    }
}
