package com.vantrel.qorvista.bench;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import com.sun.management.OperatingSystemMXBean;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Throughput of the H.264 decoder through the natives (decode, then fillVideoBuffer into an int array, for every
 * picture) against the ffmpeg command doing the same work in the same run: a 1920x1080 stream decoded with two
 * threads, scaled to 1280x720 with nearest-neighbour interpolation (ours for progressive streams) into 32-bit BGR.
 *
 * <p>Wall time and CPU time (ours: the whole JVM's; ffmpeg's: user plus system time), each the best of the rounds;
 * CPU time suffers less from a busy machine. The resident set once decoding is steady (after picture WARM_UP, when the
 * pool and libavcodec's own buffers have reached their size) and after the last picture shows that steady
 * decoding allocates no further pictures.
 *
 * <p>Usage: H264Bench [pictures] [rounds]
 */
public final class H264Bench {
    private static final int TARGET_WIDTH = 1280;
    private static final int TARGET_HEIGHT = 720;
    private static final int WARM_UP = 50;
    private static final OperatingSystemMXBean OS =
            (OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();

    private H264Bench() {
    }

    public static void main(String[] args) throws Exception {
        int pictures = args.length > 0 ? Integer.parseInt(args[0]) : 300;
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 3;
        Path dir = Files.createTempDirectory("h264-bench");
        Path stream = dir.resolve("bench.h264");
        run(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25",
                "-frames:v", Integer.toString(pictures), "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M",
                "-pix_fmt", "yuv420p", "-f", "h264", stream.toString()));
        List<byte[]> units = units(Files.readAllBytes(stream));
        Tavimbra.initClass();
        System.out.printf("%d pictures of 1920x1080 (%d units), RGB32 at %dx%d, best of %d rounds%n", pictures,
                units.size(), TARGET_WIDTH, TARGET_HEIGHT, rounds);

        double ours = 0;
        double theirs = 0;
        double oursCpu = 0;
        double theirsCpu = 0;
        int delivered = 0;
        long[] rss = new long[2];
        long theirMaxRss = 0;
        for (int round = 0; round < rounds; round++) {
            long start = System.nanoTime();
            long startCpu = OS.getProcessCpuTime();
            delivered = decodeAll(units, rss);
            ours = Math.max(ours, delivered / ((System.nanoTime() - start) / 1e9));
            oursCpu = Math.max(oursCpu, delivered / ((OS.getProcessCpuTime() - startCpu) / 1e9));

            // Through a shell: a child of the JVM inherits the JVM's peak resident set across exec.
            String bench = run(List.of("/bin/sh", "-c", "\"$@\"; exit $?", "sh", "ffmpeg", "-nostdin", "-benchmark",
                    "-threads", "2", "-i", stream.toString(), "-sws_flags", "neighbor", "-vf",
                    "scale=" + TARGET_WIDTH + ":" + TARGET_HEIGHT + ",format=bgra", "-f", "null", "-"));
            Matcher rtime = Pattern.compile("rtime=([0-9.]+)s").matcher(bench);
            Matcher maxrss = Pattern.compile("maxrss=([0-9]+)kB").matcher(bench);
            Matcher utime = Pattern.compile("utime=([0-9.]+)s stime=([0-9.]+)s").matcher(bench);
            if (!rtime.find() || !maxrss.find() || !utime.find()) {
                throw new IllegalStateException("no benchmark line from ffmpeg:\n" + bench);
            }
            theirs = Math.max(theirs, pictures / Double.parseDouble(rtime.group(1)));
            theirMaxRss = Long.parseLong(maxrss.group(1));
            double cpu = Double.parseDouble(utime.group(1)) + Double.parseDouble(utime.group(2));
            theirsCpu = Math.max(theirsCpu, pictures / cpu);
        }
        System.out.printf("natives: %d pictures delivered and filled%n", delivered);
        System.out.printf("wall time: natives %.1f pictures/s, ffmpeg %.1f pictures/s, ratio %.2f%n", ours, theirs,
                ours / theirs);
        System.out.printf("CPU time:  natives %.1f pictures/s, ffmpeg %.1f pictures/s, ratio %.2f%n", oursCpu,
                theirsCpu, oursCpu / theirsCpu);
        System.out.printf("JVM resident set after picture %d %d kB, after the last %d kB (growth %d kB);"
                + " JVM peak %d kB; ffmpeg peak %d kB%n", WARM_UP, rss[0], rss[1], rss[1] - rss[0],
                Math.max(status("VmHWM"), status("VmRSS")), theirMaxRss);
        Files.delete(stream);
        Files.delete(dir);
    }

    // Decodes and fills every picture; rss gets the resident set after picture WARM_UP and after the last.
    private static int decodeAll(List<byte[]> units, long[] rss) {
        long handle = Tavimbra.openVideoDecoder(Tavimbra.CODEC_H264.getBytes(StandardCharsets.US_ASCII), 1);
        int[] picture = new int[TARGET_WIDTH * TARGET_HEIGHT];
        int delivered = 0;
        for (byte[] unit : units) {
            int result = Tavimbra.decodeVideoData(handle, unit, unit.length, Tavimbra.FORMAT_RGB32, TARGET_WIDTH,
                    TARGET_HEIGHT);
            if (result == 1 && Tavimbra.fillVideoBuffer(handle, picture, picture.length) > 0
                    && ++delivered == WARM_UP) {
                rss[0] = status("VmRSS");
            }
        }
        rss[1] = status("VmRSS");
        Tavimbra.closeVideoDecoder(handle, 1);
        return delivered;
    }

    /** Every unit behind a 4-byte start code, as the application hands them over. */
    private static List<byte[]> units(byte[] data) {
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

    private static long status(String field) {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith(field + ":")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", ""));
                }
            }
        } catch (IOException e) {
            return -1;
        }
        return -1;
    }

    private static String run(List<String> command) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (process.waitFor() != 0) {
            throw new IllegalStateException(String.join(" ", command) + "\n" + output);
        }
        return output;
    }
}
