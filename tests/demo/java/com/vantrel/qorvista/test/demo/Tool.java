package com.vantrel.qorvista.test.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.demo.Codec;
import com.vantrel.qorvista.demo.DecodeTool;
import com.vantrel.qorvista.demo.Samples;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/** The samples, made once per JVM, and runs of the tool in this JVM with its output captured. */
final class Tool {
    /** One run: exit status, standard output and standard error. */
    record Run(int status, String out, String err) {
        /** The integers of the summary line with this key, in order. */
        List<Long> numbers(String key) {
            Matcher line = Pattern.compile("(?m)^" + key + ":\\s+(.*)$").matcher(out);
            assertTrue(line.find(), "no " + key + " line in\n" + out);
            List<Long> values = new ArrayList<>();
            Matcher number = Pattern.compile("-?\\d+").matcher(line.group(1));
            while (number.find()) {
                values.add(Long.parseLong(number.group()));
            }
            return values;
        }

        String line(String key) {
            Matcher line = Pattern.compile("(?m)^" + key + ":\\s+(.*)$").matcher(out);
            assertTrue(line.find(), "no " + key + " line in\n" + out);
            return line.group(1);
        }
    }

    private static Path dir;
    private static Map<Codec, Samples.Sample> samples;

    private Tool() {
    }

    static synchronized Path dir() {
        if (dir == null) {
            try {
                Path parent = Files.createDirectories(Path.of(System.getProperty("qv.workdir", "/tmp")));
                dir = Files.createTempDirectory(parent, "demo");
                Path made = dir;
                Runtime.getRuntime().addShutdownHook(new Thread(() -> deleteTree(made)));
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        return dir;
    }

    private static void deleteTree(Path root) {
        try (Stream<Path> paths = Files.walk(root)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException e) {
            // Left in the build tree; the next run makes a directory of its own.
        }
    }

    static synchronized Samples.Sample sample(Codec codec) {
        if (samples == null) {
            samples = new EnumMap<>(Codec.class);
            try {
                for (Samples.Sample s : Samples.make(dir().resolve("samples"))) {
                    samples.put(s.codec(), s);
                }
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IllegalStateException(e);
            }
        }
        return samples.get(codec);
    }

    static byte[] bytes(Path file) {
        try {
            return Files.readAllBytes(file);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Offset of the first 00 00 00 01 at or after from, or -1. */
    static int startCode(byte[] s, int from) {
        for (int i = from; i + 3 < s.length; i++) {
            if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1) {
                return i;
            }
        }
        return -1;
    }

    static Path write(String name, byte[] content) {
        try {
            return Files.write(dir().resolve(name), content);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A stream made by ffmpeg in the work directory with the given arguments before the output file. */
    static Path ffmpeg(String name, String... args) {
        Path file = dir().resolve(name);
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-hide_banner", "-v", "error", "-nostdin", "-y"));
        command.addAll(List.of(args));
        command.add(file.toString());
        try {
            Process process = new ProcessBuilder(command).inheritIO().start();
            assertTrue(process.waitFor() == 0 && Files.size(file) > 0, "ffmpeg failed: " + command);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
        return file;
    }

    static Run run(List<String> args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status;
        try (PrintStream o = new PrintStream(out, true, StandardCharsets.UTF_8);
                PrintStream e = new PrintStream(err, true, StandardCharsets.UTF_8)) {
            status = DecodeTool.run(args.toArray(new String[0]), o, e);
        }
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }
}
