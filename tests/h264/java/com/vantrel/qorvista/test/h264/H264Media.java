package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;

/** The streams made for the H.264 tests, ffmpeg's decodes of them, and the comparisons. */
final class H264Media {
    private static Path work;

    private H264Media() {
    }

    static Path stream(String name) {
        return Path.of(System.getProperty("h264.media"), name);
    }

    static Path conformance(String name) {
        return Path.of(System.getProperty("qv.testdata"), "h264-conformance", name);
    }

    static byte[] bytes(Path path) {
        try {
            return Files.readAllBytes(path);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Every unit of an Annex B file behind a 4-byte start code, as the application hands them over. */
    static List<byte[]> units(Path path) {
        byte[] data = bytes(path);
        List<Integer> starts = new ArrayList<>();
        for (int i = 0; i + 3 <= data.length; i++) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                starts.add(i + 3);
            }
        }
        List<byte[]> units = new ArrayList<>();
        for (int k = 0; k < starts.size(); k++) {
            int begin = starts.get(k);
            int end = k + 1 < starts.size() ? starts.get(k + 1) - 3 : data.length;
            while (end > begin && data[end - 1] == 0) {
                end--;
            }
            byte[] unit = new byte[4 + end - begin];
            unit[3] = 1;
            System.arraycopy(data, begin, unit, 4, end - begin);
            units.add(unit);
        }
        return units;
    }

    /** The bytes of each picture's slices, start codes included; a slice whose first_mb_in_slice is 0 begins one. */
    static List<Integer> pictureSizes(List<byte[]> units) {
        List<Integer> sizes = new ArrayList<>();
        for (byte[] unit : units) {
            int type = unit[4] & 0x1F;
            if (type != 1 && type != 5) {
                continue;
            }
            // ue(v) 0 is the single bit 1.
            if ((unit[5] & 0x80) != 0) {
                sizes.add(0);
            }
            sizes.set(sizes.size() - 1, sizes.get(sizes.size() - 1) + unit.length);
        }
        return sizes;
    }

    private static synchronized Path work() throws IOException {
        if (work == null) {
            Path parent = Files.createDirectories(Path.of(System.getProperty("qv.workdir")));
            work = Files.createTempDirectory(parent, "h264");
        }
        return work;
    }

    /** ffmpeg's own decode of a stream, in one thread, through the filter (or none), as raw pictures. */
    static byte[] reference(Path stream, String filter, String pixFmt, String... extraInput) {
        try {
            Path out = Files.createTempFile(work(), stream.getFileName().toString(), ".raw");
            List<String> command = new ArrayList<>(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-threads", "1"));
            command.addAll(List.of(extraInput));
            command.addAll(List.of("-i", stream.toString(), "-sws_flags", "neighbor"));
            if (filter != null) {
                command.addAll(List.of("-vf", filter));
            }
            command.addAll(List.of("-f", "rawvideo", "-pix_fmt", pixFmt, out.toString()));
            Process process = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(work().resolve("ffmpeg.log").toFile()).start();
            assertEquals(0, process.waitFor(), String.join(" ", command));
            byte[] result = Files.readAllBytes(out);
            Files.delete(out);
            return result;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }

    /** PSNR over n bytes; with step 4 the fourth byte of each pixel is left out (RGB32). */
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

    static String md5(byte[] data) {
        try {
            return HexFormat.of().formatHex(MessageDigest.getInstance("MD5").digest(data));
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }
}
