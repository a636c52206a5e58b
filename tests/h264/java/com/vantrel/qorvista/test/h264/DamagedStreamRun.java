package com.vantrel.qorvista.test.h264;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;

/**
 * Run in a virtual machine of its own: decodes a stream with damaged slices through the natives, with Java's
 * debug switch as the first argument says, and prints how many debug lines came from the codec platform and
 * whether any line at another level did.
 */
public final class DamagedStreamRun {
    private DamagedStreamRun() {
    }

    public static void main(String[] args) {
        boolean debug = Boolean.parseBoolean(args[0]);
        int[] counts = new int[2];
        Tavimbra.setLineSink((message, level) -> {
            if (message.startsWith("libavcodec: ")) {
                counts[level == Tavimbra.LOG_DEBUG ? 0 : 1]++;
            }
        });
        Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, debug);
        Tavimbra.initClass();
        long handle = Tavimbra.openVideoDecoder(Tavimbra.CODEC_H264.getBytes(StandardCharsets.US_ASCII), 1);
        int pictures = 0;
        for (byte[] unit : damaged(H264Media.units(Path.of(args[1])))) {
            if (Tavimbra.decodeVideoData(handle, unit, unit.length, Tavimbra.FORMAT_YUV420, 0, 0) == 1) {
                byte[] picture = new byte[Tavimbra.getDecodedVideoWidth(handle) * Tavimbra.getDecodedVideoHeight(handle) * 2];
                Tavimbra.fillVideoByteBuffer(handle, picture, picture.length);
                pictures++;
            }
        }
        Tavimbra.closeVideoDecoder(handle, 1);
        System.out.println("pictures=" + pictures + " platformDebug=" + counts[0] + " platformOther=" + counts[1]);
    }

    /** Every slice after the first picture with a stretch of its data overwritten. */
    static List<byte[]> damaged(List<byte[]> units) {
        boolean seenSlice = false;
        for (byte[] unit : units) {
            int type = unit[4] & 0x1F;
            if (type == 1 || type == 5) {
                if (seenSlice && unit.length > 64) {
                    for (int i = unit.length / 2; i < unit.length / 2 + 24; i++) {
                        unit[i] = (byte) (0x5A ^ i);
                    }
                }
                seenSlice = true;
            }
        }
        return units;
    }
}
