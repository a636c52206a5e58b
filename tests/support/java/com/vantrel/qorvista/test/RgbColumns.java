package com.vantrel.qorvista.test;

import java.util.ArrayList;
import java.util.List;

/**
 * Compares an RGB32 picture of the natives (bytes B, G, R, 0) with ffmpeg's bgra conversion of the same decode, every
 * column of every row on its own: a few wrong columns must not hide in an average over the picture.
 */
public final class RgbColumns {
    private RgbColumns() {
    }

    /**
     * Each picture against the reference picture of its place, in order; there must be at least one and no more
     * than the reference holds.
     */
    public static void assertPictures(byte[] referenceBgra, List<byte[]> pictures, int width, int height,
            int tolerance, String what) {
        int size = 4 * width * height;
        if (pictures.isEmpty() || pictures.size() > referenceBgra.length / size) {
            throw new AssertionError(what + ": " + pictures.size() + " pictures of " + referenceBgra.length / size);
        }
        for (int i = 0; i < pictures.size(); i++) {
            assertSame(referenceBgra, i * size, pictures.get(i), width, height, tolerance, what + " picture " + i);
        }
    }

    /**
     * Fails naming every column where some row differs by more than tolerance in B, G or R, with the first such
     * pixel of the first of them.
     */
    private static void assertSame(byte[] expectedBgra, int expectedOffset, byte[] actual, int width, int height,
            int tolerance, String what) {
        if (actual.length != 4 * width * height) {
            throw new AssertionError(what + ": " + actual.length + " bytes for " + width + "x" + height);
        }
        List<Integer> columns = new ArrayList<>();
        String first = null;
        for (int x = 0; x < width; x++) {
            for (int y = 0; y < height; y++) {
                int i = 4 * (y * width + x);
                if (differs(expectedBgra, expectedOffset + i, actual, i, tolerance)) {
                    columns.add(x);
                    if (first == null) {
                        first = "at " + x + "," + y + " " + hex(actual, i) + " instead of " + hex(expectedBgra,
                                expectedOffset + i);
                    }
                    break;
                }
            }
        }
        if (!columns.isEmpty()) {
            List<Integer> shown = columns.subList(0, Math.min(columns.size(), 16));
            throw new AssertionError(what + ": " + columns.size() + " of " + width + " columns differ " + shown
                    + (columns.size() > shown.size() ? "..." : "") + "; " + first);
        }
    }

    private static boolean differs(byte[] a, int aOffset, byte[] b, int bOffset, int tolerance) {
        for (int c = 0; c < 3; c++) {
            if (Math.abs((a[aOffset + c] & 0xFF) - (b[bOffset + c] & 0xFF)) > tolerance) {
                return true;
            }
        }
        return false;
    }

    private static String hex(byte[] data, int offset) {
        return String.format("%02x%02x%02x", data[offset + 2] & 0xFF, data[offset + 1] & 0xFF, data[offset] & 0xFF);
    }
}
