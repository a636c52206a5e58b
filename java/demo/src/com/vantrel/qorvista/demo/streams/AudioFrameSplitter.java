package com.vantrel.qorvista.demo.streams;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Cuts an audio elementary stream into the frames that {@code Tavimbra.decodeAudioData} takes one per call, from
 * each frame's own header: ADTS frames of AAC, AC-3 sync frames, MPEG-1 audio frames (layers I to III, padding
 * slot included). Bytes between frames (an ID3 tag, a damaged stretch) are skipped; after such a gap a frame
 * counts only when another frame, or the end, follows it. A truncated last frame is dropped.
 */
public final class AudioFrameSplitter {

    /** How frames of a stream are found. */
    public enum Framing {
        ADTS, AC3, MPEG
    }

    /** What one frame header says: its length in bytes, sampling rate, coded channels and samples per channel. */
    public record Header(int length, int sampleRate, int channels, int samples) {
    }

    private static final int[] ADTS_RATES = {
        96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    private static final int[] AC3_RATES = {48000, 44100, 32000};
    private static final int[] AC3_KBPS = {
        32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
    private static final int[] AC3_CHANNELS = {2, 1, 2, 3, 3, 4, 4, 5};
    private static final int[] MPEG_RATES = {44100, 48000, 32000};
    private static final int[][] MPEG_KBPS = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};

    private AudioFrameSplitter() {
    }

    /** The header of a frame starting at pos, or null when none starts there. */
    public static Header header(byte[] data, int pos, Framing framing) {
        switch (framing) {
            case ADTS:
                return adts(data, pos);
            case AC3:
                return ac3(data, pos);
            default:
                return mpeg(data, pos);
        }
    }

    /** Length of the frame at offset, 0 when none starts there or its length is unknown (free format). */
    public static int frameLength(byte[] data, int offset, Framing framing) {
        Header h = header(data, offset, framing);
        return h == null ? 0 : h.length();
    }

    /** Every frame of the stream, in order. */
    public static List<byte[]> split(byte[] stream, Framing framing) {
        List<byte[]> frames = new ArrayList<>();
        int pos = framing == Framing.MPEG ? id3Length(stream) : 0;
        boolean inSync = true;
        while (pos < stream.length) {
            Header h = header(stream, pos, framing);
            boolean fits = h != null && h.length() <= stream.length - pos;
            int end = fits ? pos + h.length() : 0;
            if (fits && (inSync || end == stream.length || header(stream, end, framing) != null)) {
                frames.add(Arrays.copyOfRange(stream, pos, end));
                pos = end;
                inSync = true;
            } else {
                pos++;
                inSync = false;
            }
        }
        return frames;
    }

    private static int u(byte[] data, int i) {
        return data[i] & 0xFF;
    }

    private static Header adts(byte[] d, int p) {
        if (d.length - p < 7 || u(d, p) != 0xFF || (u(d, p + 1) & 0xF6) != 0xF0) {
            return null;
        }
        int rateIndex = (u(d, p + 2) >> 2) & 0xF;
        int channels = ((u(d, p + 2) & 1) << 2) | (u(d, p + 3) >> 6);
        int length = ((u(d, p + 3) & 3) << 11) | (u(d, p + 4) << 3) | (u(d, p + 5) >> 5);
        int blocks = (u(d, p + 6) & 3) + 1;
        if (rateIndex >= ADTS_RATES.length || length < 7) {
            return null;
        }
        return new Header(length, ADTS_RATES[rateIndex], channels == 7 ? 8 : channels, 1024 * blocks);
    }

    private static Header ac3(byte[] d, int p) {
        if (d.length - p < 7 || u(d, p) != 0x0B || u(d, p + 1) != 0x77) {
            return null;
        }
        int fscod = u(d, p + 4) >> 6;
        int code = u(d, p + 4) & 0x3F;
        int bsid = u(d, p + 5) >> 3;
        if (fscod == 3 || code >= 38 || bsid > 8) {
            return null;
        }
        int kbps = AC3_KBPS[code / 2];
        int words = fscod == 0 ? kbps * 2 : fscod == 2 ? kbps * 3 : kbps * 960 / 441 + (code & 1);
        // acmod, then the lfeon bit behind the optional mix levels it decides.
        int acmod = u(d, p + 6) >> 5;
        int bit = 3 + ((acmod & 1) != 0 && acmod != 1 ? 2 : 0) + ((acmod & 4) != 0 ? 2 : 0) + (acmod == 2 ? 2 : 0);
        int lfe = (((u(d, p + 6) << 8) | (d.length - p > 7 ? u(d, p + 7) : 0)) >> (15 - bit)) & 1;
        return new Header(words * 2, AC3_RATES[fscod], AC3_CHANNELS[acmod] + lfe, 1536);
    }

    private static Header mpeg(byte[] d, int p) {
        // MPEG-1 only: the ID bit set.
        if (d.length - p < 4 || u(d, p) != 0xFF || (u(d, p + 1) & 0xF8) != 0xF8) {
            return null;
        }
        int layer = 4 - ((u(d, p + 1) >> 1) & 3);
        int rateIndex = (u(d, p + 2) >> 2) & 3;
        int bitrateIndex = u(d, p + 2) >> 4;
        // Free format (bit-rate index 0) has no length in its header.
        if (layer == 4 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) {
            return null;
        }
        int rate = MPEG_RATES[rateIndex];
        int bitRate = MPEG_KBPS[layer - 1][bitrateIndex] * 1000;
        int padding = (u(d, p + 2) >> 1) & 1;
        int length = layer == 1 ? (12 * bitRate / rate + padding) * 4 : 144 * bitRate / rate + padding;
        int channels = (u(d, p + 3) >> 6) == 3 ? 1 : 2;
        return new Header(length, rate, channels, layer == 1 ? 384 : 1152);
    }

    // Length of an ID3v2 tag at the start (with its footer), else 0.
    private static int id3Length(byte[] d) {
        if (d.length < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3') {
            return 0;
        }
        int size = (u(d, 6) & 0x7F) << 21 | (u(d, 7) & 0x7F) << 14 | (u(d, 8) & 0x7F) << 7 | (u(d, 9) & 0x7F);
        return (int) Math.min(d.length, 10L + size + ((u(d, 5) & 0x10) != 0 ? 10 : 0));
    }
}
