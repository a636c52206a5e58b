package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/** One H.264 decoder opened through the natives, closed at the end. */
final class H264Session implements AutoCloseable {
    private static final AtomicInteger IDS = new AtomicInteger(2640);

    final long handle;
    final int id;
    /** Results of decodeAll other than 0 and 1, by unit index. */
    final List<String> unusual = new ArrayList<>();

    H264Session() {
        id = IDS.incrementAndGet();
        handle = Tavimbra.openVideoDecoder(Tavimbra.CODEC_H264.getBytes(StandardCharsets.US_ASCII), id);
        assertNotEquals(0, handle);
    }

    int decode(byte[] data, int format, int targetWidth, int targetHeight) {
        return Tavimbra.decodeVideoData(handle, data, data.length, format, targetWidth, targetHeight);
    }

    int width() {
        return Tavimbra.getDecodedVideoWidth(handle);
    }

    int height() {
        return Tavimbra.getDecodedVideoHeight(handle);
    }

    byte[] fillBytes() {
        byte[] buffer = new byte[Math.max(4 * width() * height(), 16)];
        int n = Tavimbra.fillVideoByteBuffer(handle, buffer, buffer.length);
        return Arrays.copyOf(buffer, n);
    }

    /** Decodes unit after unit and fills the picture each one that returns 1 delivers. */
    List<byte[]> decodeAll(List<byte[]> units, int format, int targetWidth, int targetHeight) {
        List<byte[]> pictures = new ArrayList<>();
        for (int i = 0; i < units.size(); i++) {
            int result = decode(units.get(i), format, targetWidth, targetHeight);
            if (result == 1) {
                pictures.add(fillBytes());
            } else if (result != 0) {
                unusual.add(i + ":" + result);
            }
        }
        return pictures;
    }

    @Override
    public void close() {
        Tavimbra.closeVideoDecoder(handle, id);
    }
}
