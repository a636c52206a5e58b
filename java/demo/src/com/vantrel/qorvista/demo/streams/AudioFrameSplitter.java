package com.vantrel.qorvista.demo.streams;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Cuts an elementary audio stream into the frames that {@code Tavimbra.decodeAudioData} takes one per call:
 * ADTS frames of AAC, AC-3 sync frames, MPEG-1 audio frames (layers I to III, padding slot included).
 */
public final class AudioFrameSplitter {

    /** How frames of a stream are found. */
    public enum Framing {
        ADTS, AC3, MPEG
    }

    private static final int[] AC3_KBPS = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448,
        512, 576, 640};
    private static final int[] MPEG_RATES = {44100, 48000, 32000, 0};
    private static final int[][] MPEG_KBPS = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};

    private final byte[] stream;
    private final Framing framing;
    private int position;

    public AudioFrameSplitter(byte[] stream, Framing framing) {
        this.stream = stream;
        this.framing = framing;
    }

    /** The next frame, or null at the end of the stream or at bytes that do not start a frame. */
    public byte[] next() {
        int length = frameLength(stream, position, framing);
        if (length == 0 || length > stream.length - position) {
            return null;
        }
        byte[] frame = Arrays.copyOfRange(stream, position, position + length);
        position += length;
        return frame;
    }

    /** Every frame of the stream, in order. */
    public static List<byte[]> split(byte[] stream, Framing framing) {
        AudioFrameSplitter splitter = new AudioFrameSplitter(stream, framing);
        List<byte[]> frames = new ArrayList<>();
        for (byte[] frame = splitter.next(); frame != null; frame = splitter.next()) {
            frames.add(frame);
        }
        return frames;
    }

    /** Length of the frame at offset, 0 when none starts there or its length is unknown (free format). */
    public static int frameLength(byte[] data, int offset, Framing framing) {
        int available = data.length - offset;
        switch (framing) {
            case ADTS:
                if (available < 7 || u(data, offset) != 0xFF || (u(data, offset + 1) & 0xF6) != 0xF0) {
                    return 0;
                }
                return ((u(data, offset + 3) & 3) << 11) | (u(data, offset + 4) << 3) | (u(data, offset + 5) >> 5);
            case AC3:
                return available < 5 ? 0 : ac3Length(u(data, offset), u(data, offset + 1), u(data, offset + 4));
            case MPEG:
                return available < 4 ? 0 : mpegLength(u(data, offset + 1), u(data, offset + 2), u(data, offset));
            default:
                return 0;
        }
    }

    private static int ac3Length(int sync0, int sync1, int codes) {
        int fscod = codes >> 6;
        int frmsizecod = codes & 0x3F;
        if (sync0 != 0x0B || sync1 != 0x77 || fscod == 3 || frmsizecod >= 38) {
            return 0;
        }
        int kbps = AC3_KBPS[frmsizecod / 2];
        int words = fscod == 0 ? kbps * 2 : fscod == 2 ? kbps * 3 : kbps * 960 / 441 + (frmsizecod & 1);
        return words * 2;
    }

    private static int mpegLength(int b1, int b2, int b0) {
        if (b0 != 0xFF || (b1 & 0xF8) != 0xF8) {
            return 0;
        }
        int layer = 4 - ((b1 >> 1) & 3);
        int rate = MPEG_RATES[(b2 >> 2) & 3];
        if (layer == 4 || rate == 0) {
            return 0;
        }
        int bitRate = MPEG_KBPS[layer - 1][b2 >> 4] * 1000;
        int padding = (b2 >> 1) & 1;
        if (bitRate == 0) {
            return 0;
        }
        return layer == 1 ? (12 * bitRate / rate + padding) * 4 : 144 * bitRate / rate + padding;
    }

    private static int u(byte[] data, int index) {
        return data[index] & 0xFF;
    }
}
