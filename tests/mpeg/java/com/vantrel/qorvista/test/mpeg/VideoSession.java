package com.vantrel.qorvista.test.mpeg;

import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/** One video decoder opened through the natives, closed at the end. */
final class VideoSession implements AutoCloseable {
    private static final AtomicInteger IDS = new AtomicInteger(4000);

    final long handle;
    final int id;

    VideoSession(String codec) {
        id = IDS.incrementAndGet();
        handle = Tavimbra.openVideoDecoder(codec.getBytes(StandardCharsets.US_ASCII), id);
        assertNotEquals(0, handle);
    }

    int decode(byte[] unit, int format, int targetWidth, int targetHeight) {
        return Tavimbra.decodeVideoData(handle, unit, unit.length, format, targetWidth, targetHeight);
    }

    int decode(byte[] unit) {
        return decode(unit, Tavimbra.FORMAT_RGB32, 0, 0);
    }

    int width() {
        return Tavimbra.getDecodedVideoWidth(handle);
    }

    int height() {
        return Tavimbra.getDecodedVideoHeight(handle);
    }

    /** The picture's bytes as the decoder holds them; empty when there is none. */
    byte[] fillBytes() {
        byte[] buffer = new byte[Math.max(4 * width() * height(), 16)];
        int n = Tavimbra.fillVideoByteBuffer(handle, buffer, buffer.length);
        return Arrays.copyOf(buffer, n);
    }

    /** The display-sized int picture, bars included; null when nothing was filled. */
    int[] fillInts() {
        int[] buffer = new int[width() * height()];
        int n = Tavimbra.fillVideoBuffer(handle, buffer, buffer.length);
        return n > 0 ? buffer : null;
    }

    /** Decodes every unit, filling each picture delivered; unitOfPicture gets the unit index that delivered it. */
    List<byte[]> decodeAll(List<byte[]> units, int format, int targetWidth, int targetHeight,
            List<Integer> unitOfPicture) {
        List<byte[]> pictures = new ArrayList<>();
        for (int i = 0; i < units.size(); i++) {
            int result = decode(units.get(i), format, targetWidth, targetHeight);
            assertTrue(result == 0 || result == 1, "unit " + i + " gave " + result);
            if (result == 1) {
                pictures.add(fillBytes());
                if (unitOfPicture != null) {
                    unitOfPicture.add(i);
                }
            }
        }
        return pictures;
    }

    @Override
    public void close() {
        Tavimbra.closeVideoDecoder(handle, id);
    }
}
