package com.vantrel.qorvista.test.targets;

import com.vantrel.qorvista.demo.Codec;
import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter;
import com.vantrel.qorvista.demo.streams.H264Chunker;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Run in a virtual machine of its own, so that a crash is seen from outside: decodes a stream once per target
 * of the list, in the format given, as an application does that takes the next target of its list at every
 * sequence header. Run k starts the list at target k, so every target is the one the decoder initialises with
 * once. Prints one line per run: "run k targets WxH,... pictures n", with the targets it handed over at the
 * sequence headers.
 *   TargetRun h264|mpeg2|mpeg4 FILE rgb|yuv WxH...
 */
public final class TargetRun {
    private TargetRun() {
    }

    public static void main(String[] args) throws IOException {
        Codec codec = Codec.byName(args[0]);
        List<byte[]> units = units(codec, Files.readAllBytes(Path.of(args[1])));
        int format = args[2].equals("rgb") ? Tavimbra.FORMAT_RGB32 : Tavimbra.FORMAT_YUV420;
        int[][] targets = new int[args.length - 3][];
        for (int i = 0; i < targets.length; i++) {
            String[] size = args[3 + i].split("x");
            targets[i] = new int[] {Integer.parseInt(size[0]), Integer.parseInt(size[1])};
        }
        Tavimbra.initClass();
        for (int start = 0; start < targets.length; start++) {
            run(codec, units, format, targets, start);
        }
    }

    private static void run(Codec codec, List<byte[]> units, int format, int[][] targets, int start) {
        long handle = Tavimbra.openVideoDecoder(codec.id(), 1);
        int next = start;
        int[] target = targets[start];
        List<String> taken = new ArrayList<>();
        int pictures = 0;
        for (byte[] unit : units) {
            if (startsSequence(codec, unit)) {
                target = targets[next++ % targets.length];
                taken.add(target[0] + "x" + target[1]);
            }
            if (Tavimbra.decodeVideoData(handle, unit, unit.length, format, target[0], target[1]) == 1) {
                // An H.264 fill takes one picture from a pool: empty it before the next call.
                while (fill(handle, format)) {
                    pictures++;
                    if (codec != Codec.H264) {
                        break;
                    }
                }
            }
        }
        System.out.printf("run %d targets %s pictures %d%n", start, String.join(",", taken), pictures);
        Tavimbra.closeVideoDecoder(handle, 1);
    }

    // Copies the oldest ready picture out; false when there was none.
    private static boolean fill(long handle, int format) {
        int size = Tavimbra.getDecodedVideoWidth(handle) * Tavimbra.getDecodedVideoHeight(handle);
        if (size <= 0) {
            return false;
        }
        if (format == Tavimbra.FORMAT_RGB32) {
            return Tavimbra.fillVideoBuffer(handle, new int[size], size) > 0;
        }
        return Tavimbra.fillVideoByteBuffer(handle, new byte[2 * size], 2 * size) > 0;
    }

    private static List<byte[]> units(Codec codec, byte[] stream) {
        switch (codec) {
            case H264:
                return H264Chunker.units(stream);
            case MPEG2:
                return ElementaryStreamSplitter.split(stream, ElementaryStreamSplitter.Kind.MPEG2);
            default:
                return ElementaryStreamSplitter.split(stream, ElementaryStreamSplitter.Kind.MPEG4);
        }
    }

    // A sequence parameter set, a sequence header, or the visual object sequence or layer that opens one.
    private static boolean startsSequence(Codec codec, byte[] unit) {
        int at = codec == Codec.H264 ? 4 : 3;
        if (unit.length <= at) {
            return false;
        }
        int value = unit[at] & 0xFF;
        switch (codec) {
            case H264:
                return (value & 0x1F) == 7;
            case MPEG2:
                return value == 0xB3;
            default:
                return value == 0xB0 || (value >= 0x20 && value <= 0x2F);
        }
    }
}
