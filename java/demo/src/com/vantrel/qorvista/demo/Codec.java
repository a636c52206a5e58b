package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.charset.StandardCharsets;
import java.util.Locale;

/** The six codecs of the library, by command-line name, and how to tell them from a stream's first bytes. */
public enum Codec {
    H264("h264", "H.264", Tavimbra.CODEC_H264, true),
    MPEG2("mpeg2", "MPEG-2 video", Tavimbra.CODEC_MPEG2, true),
    MPEG4("mpeg4", "MPEG-4 part 2 video", Tavimbra.CODEC_MPEG4, true),
    AAC("aac", "AAC", Tavimbra.CODEC_AAC, false),
    AC3("ac3", "AC-3", Tavimbra.CODEC_AC3, false),
    MPEG_AUDIO("mpa", "MPEG audio", Tavimbra.CODEC_MPEG_AUDIO, false);

    public static final String NAMES = "h264, mpeg2, mpeg4, aac, ac3, mpa";

    public final String option;
    public final String title;
    public final boolean video;
    private final String id;

    Codec(String option, String title, String id, boolean video) {
        this.option = option;
        this.title = title;
        this.id = id;
        this.video = video;
    }

    public byte[] id() {
        return id.getBytes(StandardCharsets.US_ASCII);
    }

    /** The codec of a command-line name, or null. */
    public static Codec byName(String text) {
        String name = text.toLowerCase(Locale.ROOT);
        for (Codec c : values()) {
            if (c.option.equals(name)) {
                return c;
            }
        }
        return null;
    }

    /** Whether an AAC stream is ADIF: its raw data blocks say nothing of their length. */
    public static boolean isAdif(byte[] data) {
        return data.length >= 4 && data[0] == 'A' && data[1] == 'D' && data[2] == 'I' && data[3] == 'F';
    }

    /** The codec a stream starts like, or null. */
    public static Codec infer(byte[] d) {
        if (isAdif(d)) {
            return AAC;
        }
        if (d.length >= 3 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
            return MPEG_AUDIO;
        }
        if (d.length >= 2 && u(d, 0) == 0x0B && u(d, 1) == 0x77) {
            return AC3;
        }
        if (d.length >= 2 && u(d, 0) == 0xFF) {
            if ((u(d, 1) & 0xF6) == 0xF0) {
                return AAC;
            }
            if ((u(d, 1) & 0xE0) == 0xE0 && (u(d, 1) & 0x06) != 0) {
                return MPEG_AUDIO;
            }
            return null;
        }
        return videoByStartCode(d);
    }

    private static Codec videoByStartCode(byte[] d) {
        int zeros = 0;
        while (zeros < d.length && d[zeros] == 0) {
            zeros++;
        }
        if (zeros < 2 || zeros + 1 >= d.length || d[zeros] != 1) {
            return null;
        }
        int value = u(d, zeros + 1);
        if (value == 0xB3) {
            return MPEG2;
        }
        if (value == 0xB0 || value == 0xB5 || (value >= 0x20 && value <= 0x2F)) {
            return MPEG4;
        }
        // A video object start code (00 to 1F) is followed by a video object layer; an H.264 unit is not.
        if (value <= 0x1F && nextStartCodeValue(d, zeros + 2) >= 0x20 && nextStartCodeValue(d, zeros + 2) <= 0x2F) {
            return MPEG4;
        }
        int type = value & 0x1F;
        if ((value & 0x80) == 0 && type >= 1 && type <= 12) {
            return H264;
        }
        return null;
    }

    private static int nextStartCodeValue(byte[] d, int from) {
        for (int i = from; i + 3 < d.length; i++) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
                return u(d, i + 3);
            }
        }
        return -1;
    }

    private static int u(byte[] d, int i) {
        return d[i] & 0xFF;
    }
}
