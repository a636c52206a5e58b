package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.file.Path;
import java.util.Locale;
import java.util.TreeSet;

/** The decoding tool's command line. */
final class Options {
    static final String USAGE = "usage: tavimbra-decode [-c CODEC] [-f rgb32|yuv420] [-s WxH] [-p N,N,...|last]"
            + " [--sheet N] [--chunk BYTES] [-o DIR] [--progress] FILE";
    static final String HELP = USAGE + "\n"
            + "  -c CODEC      h264, mpeg2, mpeg4, aac, ac3 or mpa (default: told from the file's first bytes)\n"
            + "  -f FORMAT     video output format: rgb32 (default) or yuv420\n"
            + "  -s WxH        video target size (default 640x360)\n"
            + "  -p LIST       pictures to write as PNG, counted from 1, or last (default 1)\n"
            + "  --sheet N     a contact sheet of N pictures spread over the stream\n"
            + "  --chunk BYTES feed H.264 in chunks of BYTES bytes (default: one unit per call)\n"
            + "  -o DIR        where the PNG and WAV files go (default .)\n"
            + "  --progress    a progress line on standard error even when it is not a terminal";

    boolean help;

    Path input;
    Codec codec;
    int format = Tavimbra.FORMAT_RGB32;
    int width = 640;
    int height = 360;
    final TreeSet<Integer> pictures = new TreeSet<>();
    boolean lastPicture;
    int sheet;
    /** H.264 chunk size; 0 feeds one unit per call. */
    int chunk;
    Path out = Path.of(".");
    boolean progress = System.console() != null;

    static Options parse(String[] args) throws ToolException {
        Options o = new Options();
        String pictures = "1";
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "-c", "--codec" -> {
                    String name = value(args, ++i, a);
                    o.codec = Codec.byName(name);
                    if (o.codec == null) {
                        throw new ToolException(ToolException.USAGE, "unknown codec: " + name + " (" + Codec.NAMES + ")");
                    }
                }
                case "-f", "--format" -> o.format = format(value(args, ++i, a));
                case "-s", "--size" -> o.size(value(args, ++i, a));
                case "-p", "--pictures" -> pictures = value(args, ++i, a);
                case "--sheet" -> o.sheet = number(value(args, ++i, a), a, 0);
                case "--chunk" -> o.chunk = number(value(args, ++i, a), a, 1);
                case "-o", "--out" -> o.out = Path.of(value(args, ++i, a));
                case "--progress" -> o.progress = true;
                case "-h", "--help" -> o.help = true;
                default -> {
                    if (a.startsWith("-") || o.input != null) {
                        throw new ToolException(ToolException.USAGE, "unexpected argument: " + a + "; " + USAGE);
                    }
                    o.input = Path.of(a);
                }
            }
        }
        if (o.help) {
            return o;
        }
        if (o.input == null) {
            throw new ToolException(ToolException.USAGE, USAGE);
        }
        o.pictures(pictures);
        return o;
    }

    private static String value(String[] args, int i, String option) throws ToolException {
        if (i >= args.length) {
            throw new ToolException(ToolException.USAGE, option + " needs a value; " + USAGE);
        }
        return args[i];
    }

    private static int number(String text, String option, int min) throws ToolException {
        try {
            int n = Integer.parseInt(text);
            if (n >= min) {
                return n;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new ToolException(ToolException.USAGE, option + " takes a number from " + min + ", not " + text);
    }

    private static int format(String text) throws ToolException {
        switch (text.toLowerCase(Locale.ROOT)) {
            case "rgb32":
                return Tavimbra.FORMAT_RGB32;
            case "yuv420":
                return Tavimbra.FORMAT_YUV420;
            default:
                throw new ToolException(ToolException.USAGE, "unknown output format: " + text + " (rgb32, yuv420)");
        }
    }

    private void size(String text) throws ToolException {
        String[] wh = text.toLowerCase(Locale.ROOT).split("x", -1);
        if (wh.length != 2) {
            throw new ToolException(ToolException.USAGE, "size is WIDTHxHEIGHT, not " + text);
        }
        width = number(wh[0], "-s", 16);
        height = number(wh[1], "-s", 16);
        if (width > 4096 || height > 4096) {
            throw new ToolException(ToolException.USAGE, "size " + text + " is above 4096x4096");
        }
    }

    private void pictures(String text) throws ToolException {
        for (String item : text.split(",")) {
            if (item.equals("last")) {
                lastPicture = true;
            } else if (!item.isEmpty()) {
                pictures.add(number(item, "-p", 1));
            }
        }
    }
}
