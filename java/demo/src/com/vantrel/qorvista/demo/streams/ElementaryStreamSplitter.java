package com.vantrel.qorvista.demo.streams;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Cuts an MPEG-2 or MPEG-4 part 2 video elementary stream into the units the Java application hands to the
 * decoder: one picture per unit, together with the headers that precede it. For MPEG-4 the first unit carries
 * the visual object sequence, visual object and video object layer headers with the first picture.
 */
public final class ElementaryStreamSplitter {

    /** The two stream kinds. */
    public enum Kind {
        MPEG2, MPEG4
    }

    private ElementaryStreamSplitter() {
    }

    public static List<byte[]> split(byte[] stream, Kind kind) {
        List<byte[]> units = new ArrayList<>();
        int unitStart = -1;
        boolean holdsPicture = false;
        for (int pos = nextStartCode(stream, 0); pos >= 0; pos = nextStartCode(stream, pos + 3)) {
            int value = stream[pos + 3] & 0xFF;
            if (unitStart < 0) {
                unitStart = pos;
            } else if (holdsPicture && startsUnit(kind, value)) {
                units.add(Arrays.copyOfRange(stream, unitStart, pos));
                unitStart = pos;
                holdsPicture = false;
            }
            holdsPicture |= isPicture(kind, value);
        }
        if (unitStart >= 0) {
            units.add(Arrays.copyOfRange(stream, unitStart, stream.length));
        }
        return units;
    }

    /** The start code value of a unit (the byte after 00 00 01). */
    public static int startCodeValue(byte[] unit) {
        return unit[3] & 0xFF;
    }

    private static boolean isPicture(Kind kind, int value) {
        return kind == Kind.MPEG2 ? value == 0x00 : value == 0xB6;
    }

    // Headers that open a new unit once the current one holds its picture.
    private static boolean startsUnit(Kind kind, int value) {
        if (kind == Kind.MPEG2) {
            return value == 0xB3 || value == 0xB8 || value == 0x00;
        }
        return value == 0xB0 || value == 0xB3 || value == 0xB5 || value <= 0x2F || value == 0xB6;
    }

    // Offset of the next 00 00 01 with a value byte behind it, or -1.
    private static int nextStartCode(byte[] data, int from) {
        for (int i = from; i + 3 < data.length; i++) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                return i;
            }
        }
        return -1;
    }
}
