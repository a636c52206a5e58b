package com.vantrel.qorvista.demo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** A short sample stream of each codec, made with the ffmpeg command from its synthetic sources. */
public final class Samples {

    /** One sample: its file, how many pictures or frames it was made with, and the tool's arguments for it. */
    public record Sample(Codec codec, Path file, int count, List<String> toolArgs) {
    }

    /** Pictures per video sample and seconds per audio sample: enough for the library's 100-frame average. */
    public static final int PICTURES = 125;
    public static final int SECONDS = 4;

    private Samples() {
    }

    /** Makes every sample in dir (skipping those already there) and returns them. */
    public static List<Sample> make(Path dir) throws IOException, InterruptedException {
        Files.createDirectories(dir);
        String frames = Integer.toString(PICTURES);
        List<Sample> samples = new ArrayList<>();
        // 4:3 into a 16:9 target: bars left and right.
        samples.add(make(dir, Codec.H264, "sample-h264.h264", PICTURES, List.of("-s", "640x360"),
                "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", frames,
                "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "h264"));
        // Interlaced 16:9 into a 4:3 target: bars above and below.
        samples.add(make(dir, Codec.MPEG2, "sample-mpeg2.m2v", PICTURES, List.of("-s", "640x480"),
                "-f", "lavfi", "-i", "smptebars=size=720x576:rate=25", "-frames:v", frames,
                "-c:v", "mpeg2video", "-b:v", "4M", "-flags", "+ilme+ildct", "-top", "1", "-aspect", "16:9",
                "-f", "mpeg2video"));
        samples.add(make(dir, Codec.MPEG4, "sample-mpeg4.m4v", PICTURES, List.of("-s", "480x360"),
                "-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-frames:v", frames,
                "-c:v", "mpeg4", "-q:v", "4", "-f", "m4v"));
        String seconds = Integer.toString(SECONDS);
        samples.add(make(dir, Codec.AAC, "sample-aac.aac", SECONDS, List.of(),
                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-ac", "2",
                "-c:a", "aac", "-b:a", "128k", "-f", "adts"));
        samples.add(make(dir, Codec.AC3, "sample-ac3.ac3", SECONDS, List.of(),
                "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=" + seconds, "-ac", "6",
                "-c:a", "ac3", "-b:a", "384k", "-f", "ac3"));
        samples.add(make(dir, Codec.MPEG_AUDIO, "sample-mpa.mp3", SECONDS, List.of(),
                "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100:duration=" + seconds, "-ac", "2",
                "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"));
        return samples;
    }

    private static Sample make(Path dir, Codec codec, String name, int count, List<String> toolArgs,
            String... ffmpegArgs) throws IOException, InterruptedException {
        Path file = dir.resolve(name);
        if (!Files.isRegularFile(file) || Files.size(file) == 0) {
            List<String> command = new ArrayList<>(List.of("ffmpeg", "-hide_banner", "-v", "error", "-nostdin", "-y"));
            command.addAll(List.of(ffmpegArgs));
            command.add(file.toString());
            Process process = new ProcessBuilder(command).inheritIO().start();
            if (process.waitFor() != 0) {
                Files.deleteIfExists(file);
                throw new IOException("ffmpeg could not make " + file + ": " + String.join(" ", command));
            }
        }
        return new Sample(codec, file, count, toolArgs);
    }
}
