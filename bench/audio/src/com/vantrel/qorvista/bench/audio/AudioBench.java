package com.vantrel.qorvista.bench.audio;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Decode throughput of the audio natives (decode, then fillAudioBuffer, per frame) against the ffmpeg command
 * decoding the same file to s16, in the same run. Prints one line per codec: the ratio is ffmpeg's time over ours
 * (at least 0.9 is the target), and the same once more with ffmpeg's start-up (the command on the file's first
 * tenth of a second) taken off its time.
 */
public final class AudioBench {

    private record Case(String name, String codec, Framing framing, String file, List<String> encode,
            List<String> decodeIn, List<String> decodeOut) {
    }

    private static final List<Case> CASES = List.of(
            new Case("AAC-LC stereo 44.1k", Tavimbra.CODEC_AAC, Framing.ADTS, "bench.aac",
                    List.of("-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "128k", "-f", "adts"), List.of(),
                    List.of()),
            new Case("AC-3 5.1 48k to 2/0", Tavimbra.CODEC_AC3, Framing.AC3, "bench.ac3",
                    List.of("-ar", "48000", "-ac", "6", "-c:a", "ac3", "-b:a", "448k"), List.of("-downmix", "stereo"),
                    List.of("-ac", "2")),
            new Case("MPEG-1 Layer III stereo 44.1k", Tavimbra.CODEC_MPEG_AUDIO, Framing.MPEG, "bench.mp3",
                    List.of("-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                            "-id3v2_version", "0"),
                    List.of(), List.of()),
            new Case("MPEG-1 Layer II stereo 48k", Tavimbra.CODEC_MPEG_AUDIO, Framing.MPEG, "bench.mp2",
                    List.of("-ar", "48000", "-ac", "2", "-c:a", "libtwolame", "-b:a", "192k"), List.of(), List.of()));

    private AudioBench() {
    }

    public static void main(String[] args) throws Exception {
        double seconds = 1200;
        int repeat = 3;
        for (int i = 0; i + 1 < args.length; i += 2) {
            if (args[i].equals("--seconds")) {
                seconds = Double.parseDouble(args[i + 1]);
            } else if (args[i].equals("--repeat")) {
                repeat = Integer.parseInt(args[i + 1]);
            }
        }
        Tavimbra.setLineSink((message, level) -> { });
        for (int level = Tavimbra.LOG_DEBUG; level <= Tavimbra.LOG_ERROR; level++) {
            Tavimbra.setLevelEnabled(level, false);
        }
        Tavimbra.initClass();

        Path dir = Files.createTempDirectory("qv-audio-bench");
        try {
            System.out.printf("audio decode, %.0f s of audio per codec, best of %d%n", seconds, repeat);
            System.out.printf("%-30s %7s %11s %11s %11s %9s %7s %9s%n", "codec", "frames", "natives ms", "ffmpeg ms",
                    "start-up ms", "natives x", "ratio", "ratio-net");
            for (Case c : CASES) {
                run(dir, c, seconds, repeat);
            }
        } finally {
            try (var files = Files.list(dir)) {
                for (Path p : files.toList()) {
                    Files.delete(p);
                }
            }
            Files.delete(dir);
        }
    }

    private static void run(Path dir, Case c, double seconds, int repeat) throws Exception {
        List<String> encode = new ArrayList<>(List.of("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-f", "lavfi", "-i",
                "anoisesrc=sample_rate=48000:duration=" + seconds + ":amplitude=0.05", "-filter_complex",
                "amix=inputs=2"));
        encode.addAll(c.encode());
        encode.add(c.file());
        exec(dir, encode);
        Path file = dir.resolve(c.file());
        List<byte[]> frames = AudioFrameSplitter.split(Files.readAllBytes(file), c.framing());

        List<String> decode = ffmpegDecode(c, file, List.of());
        List<String> startUp = ffmpegDecode(c, file, List.of("-t", "0.1"));

        long natives = Long.MAX_VALUE;
        long ffmpeg = Long.MAX_VALUE;
        long ffmpegStart = Long.MAX_VALUE;
        long bytes = 0;
        for (int r = 0; r < repeat; r++) {
            long start = System.nanoTime();
            bytes = decodeWithNatives(c.codec(), frames);
            natives = Math.min(natives, System.nanoTime() - start);
            start = System.nanoTime();
            exec(dir, decode);
            ffmpeg = Math.min(ffmpeg, System.nanoTime() - start);
            start = System.nanoTime();
            exec(dir, startUp);
            ffmpegStart = Math.min(ffmpegStart, System.nanoTime() - start);
        }
        if (bytes == 0) {
            throw new IllegalStateException(c.name() + ": nothing decoded");
        }
        System.out.printf("%-30s %7d %11.1f %11.1f %11.1f %9.1f %7.2f %9.2f%n", c.name(), frames.size(),
                natives / 1e6, ffmpeg / 1e6, ffmpegStart / 1e6, seconds / (natives / 1e9), (double) ffmpeg / natives,
                (double) (ffmpeg - ffmpegStart) / natives);
    }

    private static List<String> ffmpegDecode(Case c, Path file, List<String> limit) {
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-nostdin", "-v", "error", "-y"));
        command.addAll(c.decodeIn());
        command.addAll(limit);
        command.addAll(List.of("-i", file.toString()));
        command.addAll(c.decodeOut());
        command.addAll(List.of("-f", "s16le", "/dev/null"));
        return command;
    }

    private static long decodeWithNatives(String codec, List<byte[]> frames) {
        long handle = Tavimbra.openAudioDecoder(codec.getBytes(StandardCharsets.US_ASCII), 1);
        byte[] pcm = new byte[32768];
        long bytes = 0;
        try {
            for (byte[] frame : frames) {
                if (Tavimbra.decodeAudioData(handle, frame, frame.length) == 1) {
                    bytes += Tavimbra.fillAudioBuffer(handle, pcm, pcm.length);
                }
            }
        } finally {
            Tavimbra.closeAudioDecoder(handle, 1);
        }
        return bytes;
    }

    private static void exec(Path dir, List<String> command) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(command).directory(dir.toFile()).inheritIO().start();
        if (process.waitFor() != 0) {
            throw new IOException("failed: " + String.join(" ", command));
        }
    }
}
