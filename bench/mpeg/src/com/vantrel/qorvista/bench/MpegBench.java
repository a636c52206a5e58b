package com.vantrel.qorvista.bench;

import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter;
import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter.Kind;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Throughput of the MPEG-2 and MPEG-4 decoders through the natives (decode, then fillVideoBuffer into an int
 * array, for every picture) against the ffmpeg command doing the same work in the same run: one decoding
 * thread, the same deinterlacing and the conversion to 32-bit BGR at the stream's own size.
 *
 * <p>Both are timed by CPU time (ours: the decoding thread's; ffmpeg's: user plus system time of the process),
 * which a busy machine disturbs less than wall time; wall time is printed too. Best of the rounds.
 *
 * <p>Usage: MpegBench [pictures] [rounds]
 */
public final class MpegBench {
    private static final int WIDTH = 720;
    private static final int HEIGHT = 576;
    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    private record Case(String name, String codecId, Kind kind, List<String> encoder, String ffmpegFilter) {
    }

    private MpegBench() {
    }

    public static void main(String[] args) throws Exception {
        int pictures = args.length > 0 ? Integer.parseInt(args[0]) : 500;
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 5;
        Path dir = Files.createTempDirectory("mpeg-bench");
        Tavimbra.initClass();
        List<Case> cases = List.of(
                // Square pixels at 720x576 into a 720x576 target: no resizing on either side. Every MPEG-2
                // picture is blended; linear interpolation.
                new Case("MPEG-2", Tavimbra.CODEC_MPEG2, Kind.MPEG2,
                        List.of("-c:v", "mpeg2video", "-b:v", "6M", "-maxrate", "9M", "-bufsize", "1835k", "-bf", "2",
                                "-g", "12", "-f", "mpeg2video"),
                        "pp=lb,format=bgr0"),
                // A progressive MPEG-4 stream is neither blended nor resized; nearest interpolation.
                new Case("MPEG-4", Tavimbra.CODEC_MPEG4, Kind.MPEG4,
                        List.of("-c:v", "mpeg4", "-b:v", "4M", "-bf", "2", "-g", "12", "-f", "m4v"), "format=bgr0"));
        System.out.printf("%d pictures of %dx%d per stream, best of %d rounds, RGB32 at %dx%d%n", pictures, WIDTH,
                HEIGHT, rounds, WIDTH, HEIGHT);
        for (Case c : cases) {
            Path stream = dir.resolve(c.name() + ".es");
            List<String> make = new ArrayList<>(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi",
                    "-i", "testsrc2=s=" + WIDTH + "x" + HEIGHT + ":r=25", "-frames:v", Integer.toString(pictures)));
            make.addAll(c.encoder());
            make.add(stream.toString());
            run(make);
            List<byte[]> units = ElementaryStreamSplitter.split(Files.readAllBytes(stream), c.kind());

            double ours = 0;
            double oursCpu = 0;
            double theirs = 0;
            double theirsCpu = 0;
            int delivered = 0;
            long rssAfterFirst = 0;
            long rssAfterLast = 0;
            long theirMaxRss = 0;
            for (int round = 0; round < rounds; round++) {
                long[] rss = new long[2];
                long start = System.nanoTime();
                long startCpu = THREADS.getCurrentThreadCpuTime();
                delivered = decodeAll(c.codecId(), units, rss);
                oursCpu = Math.max(oursCpu, units.size() / ((THREADS.getCurrentThreadCpuTime() - startCpu) / 1e9));
                ours = Math.max(ours, units.size() / ((System.nanoTime() - start) / 1e9));
                rssAfterFirst = rss[0];
                rssAfterLast = rss[1];

                // Through a shell: a child of the JVM inherits the JVM's peak resident set across exec.
                String bench = run(List.of("/bin/sh", "-c", "\"$@\"; exit $?", "sh", "ffmpeg", "-nostdin", "-benchmark", "-threads", "1", "-i", stream.toString(),
                        "-filter_threads", "1", "-sws_flags", c.kind() == Kind.MPEG2 ? "bilinear" : "neighbor",
                        "-vf", c.ffmpegFilter(), "-f", "null", "-"));
                Matcher rtime = Pattern.compile("rtime=([0-9.]+)s").matcher(bench);
                Matcher utime = Pattern.compile("utime=([0-9.]+)s stime=([0-9.]+)s").matcher(bench);
                Matcher maxrss = Pattern.compile("maxrss=([0-9]+)kB").matcher(bench);
                if (!rtime.find() || !utime.find() || !maxrss.find()) {
                    throw new IllegalStateException("no benchmark line from ffmpeg:\n" + bench);
                }
                theirs = Math.max(theirs, units.size() / Double.parseDouble(rtime.group(1)));
                double cpu = Double.parseDouble(utime.group(1)) + Double.parseDouble(utime.group(2));
                theirsCpu = Math.max(theirsCpu, units.size() / cpu);
                theirMaxRss = Long.parseLong(maxrss.group(1));
            }
            System.out.printf("%s: %d units, %d pictures delivered and filled%n", c.name(), units.size(), delivered);
            System.out.printf("%s: CPU time  natives %.1f units/s, ffmpeg %.1f units/s, ratio %.2f%n", c.name(),
                    oursCpu, theirsCpu, oursCpu / theirsCpu);
            System.out.printf("%s: wall time natives %.1f units/s, ffmpeg %.1f units/s, ratio %.2f%n", c.name(), ours,
                    theirs, ours / theirs);
            System.out.printf("%s: JVM resident set after the first picture %d kB, after the last %d kB, JVM peak %d kB;"
                    + " ffmpeg peak %d kB%n", c.name(), rssAfterFirst, rssAfterLast,
                    Math.max(status("VmHWM"), status("VmRSS")), theirMaxRss);
        }
    }

    // Decodes and fills every picture; rss gets the resident set after the first and after the last picture.
    private static int decodeAll(String codecId, List<byte[]> units, long[] rss) {
        long handle = Tavimbra.openVideoDecoder(codecId.getBytes(StandardCharsets.US_ASCII), 1);
        int[] picture = new int[WIDTH * HEIGHT];
        int delivered = 0;
        for (byte[] unit : units) {
            if (Tavimbra.decodeVideoData(handle, unit, unit.length, Tavimbra.FORMAT_RGB32, WIDTH, HEIGHT) == 1
                    && Tavimbra.fillVideoBuffer(handle, picture, picture.length) > 0) {
                if (++delivered == 1) {
                    rss[0] = status("VmRSS");
                }
            }
        }
        rss[1] = status("VmRSS");
        Tavimbra.closeVideoDecoder(handle, 1);
        return delivered;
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
