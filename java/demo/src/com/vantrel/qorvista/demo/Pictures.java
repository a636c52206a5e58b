package com.vantrel.qorvista.demo;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;

import javax.imageio.ImageIO;

/** Decoded pictures as images: PNG files, a contact sheet, and the YUV 4:2:0 layout turned into pixels. */
final class Pictures {
    private Pictures() {
    }

    /** An image of w x h pixels 0x00RRGGBB, as fillVideoBuffer writes them. */
    static BufferedImage image(int[] rgb, int w, int h) {
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        image.setRGB(0, 0, w, h, rgb, 0, w);
        return image;
    }

    static void writePng(BufferedImage image, Path file) throws IOException {
        if (!ImageIO.write(image, "png", file.toFile())) {
            throw new IOException("no PNG writer");
        }
    }

    /**
     * The size of a YUV 4:2:0 picture of n bytes that a canvas of cw x ch holds. The decoder makes the
     * picture as large as the canvas in one direction, or up to 3 smaller where it rounds down to a multiple
     * of 4; the byte count then settles the other direction. Null when no such size exists.
     */
    static int[] yuvSize(int n, int cw, int ch) {
        for (int k = 0; k < 4; k++) {
            for (int[] fixed : new int[][] {{cw - k, 0}, {0, ch - k}}) {
                int[] size = solve(n, fixed[0], fixed[1], cw, ch);
                if (size != null) {
                    return size;
                }
            }
        }
        return null;
    }

    // The other side of a picture of n bytes with one side given (the zero one is solved for).
    private static int[] solve(int n, int w, int h, int cw, int ch) {
        if (w <= 0 && h <= 0) {
            return null;
        }
        int known = w > 0 ? w : h;
        int limit = w > 0 ? ch : cw;
        for (int other = 1; other <= limit; other++) {
            int ww = w > 0 ? known : other;
            int hh = w > 0 ? other : known;
            long bytes = (long) ww * hh + 2L * ((ww + 1) / 2) * ((hh + 1) / 2);
            if (bytes == n) {
                return new int[] {ww, hh};
            }
            if (bytes > n) {
                return null;
            }
        }
        return null;
    }

    /** A YUV 4:2:0 picture (BT.601, studio range) of w x h, centred on a black canvas rgb of cw x ch. */
    static void yuvToRgb(byte[] yuv, int w, int h, int[] rgb, int cw, int ch) {
        int cwHalf = (w + 1) / 2;
        int uBase = w * h;
        int vBase = uBase + cwHalf * ((h + 1) / 2);
        int left = (cw - w) / 2;
        int top = (ch - h) / 2;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int c = 298 * ((yuv[y * w + x] & 0xFF) - 16);
                int chroma = (y / 2) * cwHalf + x / 2;
                int d = (yuv[uBase + chroma] & 0xFF) - 128;
                int e = (yuv[vBase + chroma] & 0xFF) - 128;
                int r = clip((c + 409 * e + 128) >> 8);
                int g = clip((c - 100 * d - 208 * e + 128) >> 8);
                int b = clip((c + 516 * d + 128) >> 8);
                rgb[(top + y) * cw + left + x] = r << 16 | g << 8 | b;
            }
        }
    }

    private static int clip(int v) {
        return v < 0 ? 0 : Math.min(255, v);
    }

    /**
     * Thumbnails of pictures spread over a stream whose length is not known in advance: every stride-th
     * picture is kept, and when twice the wanted count is reached every other one goes and the stride doubles.
     */
    static final class Sheet {
        private static final int THUMB_WIDTH = 240;
        private static final int GAP = 6;
        private static final int COLUMNS = 4;

        private final int count;
        private final List<BufferedImage> kept = new ArrayList<>();
        private int stride = 1;

        Sheet(int count) {
            this.count = count;
        }

        /** Offers picture number n (from 0). */
        void offer(int n, Supplier<BufferedImage> picture) {
            if (n % stride != 0) {
                return;
            }
            kept.add(thumbnail(picture.get()));
            if (kept.size() >= 2 * count) {
                for (int i = kept.size() - 1; i > 0; i -= 2) {
                    kept.remove(i);
                }
                stride *= 2;
            }
        }

        boolean isEmpty() {
            return kept.isEmpty();
        }

        BufferedImage render() {
            int n = Math.min(count, kept.size());
            BufferedImage first = kept.get(0);
            int columns = Math.min(COLUMNS, n);
            int rows = (n + columns - 1) / columns;
            int tw = first.getWidth();
            int th = first.getHeight();
            BufferedImage sheet = new BufferedImage(GAP + columns * (tw + GAP), GAP + rows * (th + GAP),
                    BufferedImage.TYPE_INT_RGB);
            Graphics2D g = sheet.createGraphics();
            g.setColor(new Color(0x40, 0x40, 0x40));
            g.fillRect(0, 0, sheet.getWidth(), sheet.getHeight());
            for (int i = 0; i < n; i++) {
                BufferedImage thumb = kept.get((int) ((long) i * kept.size() / n));
                g.drawImage(thumb, GAP + (i % columns) * (tw + GAP), GAP + (i / columns) * (th + GAP), null);
            }
            g.dispose();
            return sheet;
        }

        private static BufferedImage thumbnail(BufferedImage picture) {
            int th = Math.max(1, picture.getHeight() * THUMB_WIDTH / picture.getWidth());
            BufferedImage thumb = new BufferedImage(THUMB_WIDTH, th, BufferedImage.TYPE_INT_RGB);
            Graphics2D g = thumb.createGraphics();
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            g.drawImage(picture, 0, 0, THUMB_WIDTH, th, null);
            g.dispose();
            return thumb;
        }
    }
}
