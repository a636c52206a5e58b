package com.vantrel.qorvista.demo;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** Writes the chosen pictures as PNG files and collects the contact sheet. */
final class PictureOutput {
    private final Options options;
    private final String base;
    private final Pictures.Sheet sheet;
    private final List<Path> written = new ArrayList<>();
    private int[] last;
    private int lastWidth;
    private int lastHeight;
    private int lastNumber;

    PictureOutput(Options options, String base) {
        this.options = options;
        this.base = base;
        this.sheet = options.sheet > 0 ? new Pictures.Sheet(options.sheet) : null;
    }

    /** Picture number n (from 1): w x h pixels 0x00RRGGBB. */
    void picture(int n, int[] rgb, int w, int h) throws IOException {
        if (options.pictures.contains(n)) {
            write(Pictures.image(rgb, w, h), base + "-" + n + ".png");
        }
        if (sheet != null) {
            sheet.offer(n - 1, () -> Pictures.image(rgb, w, h));
        }
        last = rgb;
        lastWidth = w;
        lastHeight = h;
        lastNumber = n;
    }

    /** Writes the last picture and the sheet when asked for; the files written, in order. */
    List<Path> finish() throws IOException {
        if (options.lastPicture && last != null && !options.pictures.contains(lastNumber)) {
            write(Pictures.image(last, lastWidth, lastHeight), base + "-" + lastNumber + ".png");
        }
        if (sheet != null && !sheet.isEmpty()) {
            write(sheet.render(), base + "-sheet.png");
        }
        return written;
    }

    private void write(BufferedImage image, String name) throws IOException {
        Path file = options.out.resolve(name);
        Pictures.writePng(image, file);
        written.add(file);
    }
}
