package com.vantrel.qorvista.demo.streams;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Cuts an H.264 Annex B byte stream into the inputs of the decode calls: one unit per call, or chunks of a fixed
 * size that fall anywhere, units and start codes included, the way the appliance receives it. The decoder
 * recognises only the 4-byte start code, so every 3-byte one is widened first.
 */
public final class H264Chunker {

    /** An end-of-stream unit: sent after the stream, it completes the unit before it. */
    private static final byte[] END_OF_STREAM = {0, 0, 0, 1, 0x0B};

    private H264Chunker() {
    }

    /** The stream with a zero byte put before every 00 00 01 that has none. */
    public static byte[] withLongStartCodes(byte[] stream) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(stream.length + stream.length / 256 + 16);
        int copied = 0;
        // Emulation prevention keeps 00 00 01 out of unit payloads: each one is a start code.
        for (int i = 0; i + 2 < stream.length; i++) {
            if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
                if (i == 0 || stream[i - 1] != 0) {
                    out.write(stream, copied, i - copied);
                    out.write(0);
                    copied = i;
                }
                i += 2;
            }
        }
        out.write(stream, copied, stream.length - copied);
        return out.toByteArray();
    }

    /** The widened stream in chunks of chunkSize bytes (the last one shorter), then the end-of-stream unit. */
    public static List<byte[]> chunks(byte[] stream, int chunkSize) {
        if (chunkSize <= 0) {
            throw new IllegalArgumentException("chunk size " + chunkSize);
        }
        byte[] wide = withLongStartCodes(stream);
        List<byte[]> chunks = new ArrayList<>(wide.length / chunkSize + 2);
        for (int at = 0; at < wide.length; at += chunkSize) {
            chunks.add(Arrays.copyOfRange(wide, at, Math.min(wide.length, at + chunkSize)));
        }
        chunks.add(END_OF_STREAM.clone());
        return chunks;
    }

    /**
     * The widened stream cut before every 00 00 00 01, then the end-of-stream unit. Bytes before the first start
     * code are an input of their own. The decoder decodes a call's last unit only when the next call starts, so
     * no call completes more than one picture: filled after each, its pool of ready pictures cannot overflow.
     */
    public static List<byte[]> units(byte[] stream) {
        byte[] wide = withLongStartCodes(stream);
        List<byte[]> units = new ArrayList<>();
        int from = 0;
        for (int at = 1; at + 3 < wide.length; at++) {
            if (wide[at] == 0 && wide[at + 1] == 0 && wide[at + 2] == 0 && wide[at + 3] == 1) {
                units.add(Arrays.copyOfRange(wide, from, at));
                from = at;
                at += 3;
            }
        }
        if (from < wide.length) {
            units.add(Arrays.copyOfRange(wide, from, wide.length));
        }
        units.add(END_OF_STREAM.clone());
        return units;
    }
}
