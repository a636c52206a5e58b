package com.vantrel.qorvista.demo.streams;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Feeds an H.264 Annex B byte stream the way the appliance receives it: in chunks of a fixed size that fall
 * anywhere, units and start codes included. The decoder recognises only the 4-byte start code, so every
 * 3-byte one is widened first.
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
}
