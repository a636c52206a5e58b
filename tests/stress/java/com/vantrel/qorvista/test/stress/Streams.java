package com.vantrel.qorvista.test.stress;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** Small streams of every kind, made with ffmpeg at test time and cut at the packets ffprobe finds. */
final class Streams {

    /** The six decoder kinds with the encoder arguments of their test stream. */
    enum Kind {
        H264("49AD5275-DA0E-4684-8D8D-81EBE75BABFF", true, "-c:v libx264 -f h264"),
        MPEG4("7CE9522C-5B3D-48e9-99D6-6C99DBA784ED", true, "-c:v mpeg4 -f m4v"),
        MPEG2("48060C24-3681-40c5-9450-DE0BE8AD0F98", true, "-c:v mpeg2video -f mpeg2video"),
        AAC("1C3C9FD0-3039-41b1-AA5E-0D6C5CAE78CD", false, "-c:a aac -f adts"),
        MPEG_AUDIO("5321840C-859E-4941-A852-ADF893CC1DBF", false,
                "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3"),
        AC3("1A8A1D6E-6C73-4fea-B645-411B9ADDC70A", false, "-c:a ac3 -f ac3");

        final byte[] codecId;
        final boolean video;
        final String encoder;

        Kind(String codecId, boolean video, String encoder) {
            this.codecId = codecId.getBytes(StandardCharsets.US_ASCII);
            this.video = video;
            this.encoder = encoder;
        }
    }

    private Streams() {
    }

    /**
     * The calls the Java application makes for a stream of kind: H.264 by access unit (every start code of 4
     * bytes), MPEG-2 and MPEG-4 one picture with its headers, audio one frame.
     */
    static List<byte[]> calls(Path dir, Kind kind) throws IOException, InterruptedException {
        Path file = dir.resolve(kind.name().toLowerCase());
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                "-y", "-f", "lavfi"));
        if (kind.video) {
            command.addAll(List.of("-i", "testsrc2=size=96x64:rate=25", "-frames:v", "10", "-g", "5", "-bf", "1"));
        } else {
            command.addAll(List.of("-i", "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", "0.3"));
        }
        command.addAll(Arrays.asList(kind.encoder.split(" ")));
        command.add(file.toString());
        run(command, dir.resolve(kind.name() + ".log"));

        Path packets = dir.resolve(kind.name() + ".packets");
        run(List.of("ffprobe", "-v", "error", "-show_entries", "packet=pos,size", "-of",
                "default=noprint_wrappers=1", file.toString()), packets);
        byte[] bytes = Files.readAllBytes(file);
        List<byte[]> calls = new ArrayList<>();
        long pos = -1;
        long size = -1;
        for (String line : Files.readAllLines(packets)) {
            if (line.startsWith("pos=")) {
                pos = Long.parseLong(line.substring(4));
            } else if (line.startsWith("size=")) {
                size = Long.parseLong(line.substring(5));
            }
            if (pos >= 0 && size >= 0) {
                byte[] call = Arrays.copyOfRange(bytes, (int) pos, (int) (pos + size));
                calls.add(kind == Kind.H264 ? withLongStartCodes(call) : call);
                pos = -1;
                size = -1;
            }
        }
        if (calls.isEmpty()) {
            throw new IllegalStateException("no packets in " + file);
        }
        return calls;
    }

    /** The H.264 decoder takes only 4-byte start codes; x264 writes 3-byte ones inside an access unit. */
    private static byte[] withLongStartCodes(byte[] in) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(in.length + 16);
        for (int i = 0; i < in.length; i++) {
            if (i + 2 < in.length && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 && (i == 0 || in[i - 1] != 0)) {
                out.write(0);
            }
            out.write(in[i]);
        }
        return out.toByteArray();
    }

    private static void run(List<String> command, Path output) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output.toFile()).start();
        if (process.waitFor() != 0) {
            throw new UncheckedIOException(new IOException(String.join(" ", command) + ": "
                    + Files.readString(output)));
        }
    }
}
