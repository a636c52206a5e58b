package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Decodes an elementary stream file through the library as the appliance's Java side does, and writes PNG
 * pictures (or a contact sheet), a WAV file and a summary.
 */
public final class DecodeTool {
    private static final String NAME = "tavimbra-decode";
    private static final AtomicInteger INSTANCES = new AtomicInteger();
    private static boolean initialised;

    private DecodeTool() {
    }

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the tool; the exit status: 0, 1 when the decode failed, 2 for a bad command line. */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        try {
            long start = System.nanoTime();
            Options options = Options.parse(args);
            if (options.help) {
                out.println(Options.HELP);
                return 0;
            }
            byte[] stream = read(options.input);
            Codec codec = codec(options, stream);
            Files.createDirectories(options.out);
            List<String> lines = new ArrayList<>();
            lines.add(String.format("input:       %s, %d bytes, %s", options.input, stream.length, codec.title));
            List<Path> written = new ArrayList<>();
            lines.addAll(decode(options, codec, stream, written, err));
            lines.add(String.format("wall time:   %.2f s", (System.nanoTime() - start) / 1e9));
            for (Path file : written) {
                lines.add("wrote:       " + file);
            }
            lines.forEach(out::println);
            return 0;
        } catch (ToolException e) {
            err.println(NAME + ": " + e.getMessage());
            return e.status;
        } catch (IOException e) {
            err.println(NAME + ": " + e);
            return ToolException.FAILED;
        }
    }

    private static byte[] read(Path input) throws ToolException, IOException {
        if (!Files.exists(input)) {
            throw new ToolException(ToolException.FAILED, "no such file: " + input);
        }
        if (!Files.isRegularFile(input)) {
            throw new ToolException(ToolException.FAILED, "not a file: " + input);
        }
        try {
            return Files.readAllBytes(input);
        } catch (NoSuchFileException e) {
            throw new ToolException(ToolException.FAILED, "no such file: " + input);
        } catch (OutOfMemoryError e) {
            throw new ToolException(ToolException.FAILED, input + " is too large to read at once");
        }
    }

    private static Codec codec(Options options, byte[] stream) throws ToolException {
        Codec codec = options.codec != null ? options.codec : Codec.infer(stream);
        if (codec == null) {
            throw new ToolException(ToolException.FAILED, "cannot tell the codec of " + options.input
                    + " from its first bytes; name it with -c (" + Codec.NAMES + ")");
        }
        if (codec == Codec.AAC && Codec.isAdif(stream)) {
            throw new ToolException(ToolException.FAILED, options.input
                    + " is ADIF AAC, whose frames carry no length: it cannot be cut into frames");
        }
        return codec;
    }

    private static List<String> decode(Options options, Codec codec, byte[] stream, List<Path> written,
            PrintStream err) throws ToolException, IOException {
        initLibrary();
        int instance = INSTANCES.incrementAndGet();
        long handle = codec.video ? Tavimbra.openVideoDecoder(codec.id(), instance)
                : Tavimbra.openAudioDecoder(codec.id(), instance);
        if (handle == 0) {
            throw new ToolException(ToolException.FAILED, "the library opened no " + codec.title + " decoder");
        }
        String base = baseName(options.input);
        try {
            if (codec.video) {
                PictureOutput output = new PictureOutput(options, base);
                List<String> lines = new VideoDecode(options, codec, handle, output).run(stream, err);
                written.addAll(output.finish());
                return lines;
            }
            Path wav = options.out.resolve(base + ".wav");
            List<String> lines = new AudioDecode(options, codec, handle, wav).run(stream, err);
            written.add(wav);
            return lines;
        } finally {
            if (codec.video) {
                Tavimbra.closeVideoDecoder(handle, instance);
            } else {
                Tavimbra.closeAudioDecoder(handle, instance);
            }
        }
    }

    private static synchronized void initLibrary() throws ToolException {
        if (initialised) {
            return;
        }
        try {
            Tavimbra.initClass();
        } catch (LinkageError e) {
            throw new ToolException(ToolException.FAILED, "cannot load libTavimbra.so: " + e.getMessage());
        }
        initialised = true;
    }

    private static String baseName(Path input) {
        String name = input.getFileName().toString();
        int dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }
}
