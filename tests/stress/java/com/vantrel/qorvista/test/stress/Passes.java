package com.vantrel.qorvista.test.stress;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.stress.Streams.Kind;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.CRC32;

/** One decoder's pass through a stream's calls by the natives, as the Java application makes it. */
final class Passes {

    /** How a decoder is fed: output format and target size (audio ignores them). */
    record Setup(Kind kind, int format, int targetWidth, int targetHeight) {
    }

    /** What a pass delivered: a CRC of each filled picture or PCM block, and the calls that gave -1. */
    record Output(List<Long> crcs, int invalid) {
    }

    private Passes() {
    }

    static long open(Kind kind, int id) {
        return kind.video ? Tavimbra.openVideoDecoder(kind.codecId, id) : Tavimbra.openAudioDecoder(kind.codecId, id);
    }

    static boolean close(Kind kind, long handle, int id) {
        return kind.video ? Tavimbra.closeVideoDecoder(handle, id) : Tavimbra.closeAudioDecoder(handle, id);
    }

    private static long crc(byte[] bytes, int length) {
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, length);
        return crc.getValue();
    }

    private static long fill(Setup setup, long handle) {
        if (!setup.kind.video) {
            byte[] pcm = new byte[65536];
            return crc(pcm, Tavimbra.fillAudioBuffer(handle, pcm, pcm.length));
        }
        int area = Tavimbra.getDecodedVideoWidth(handle) * Tavimbra.getDecodedVideoHeight(handle);
        if (setup.format == Tavimbra.FORMAT_RGB32) {
            int[] picture = new int[area];
            int n = Tavimbra.fillVideoBuffer(handle, picture, picture.length);
            ByteBuffer bytes = ByteBuffer.allocate(4 * area).order(ByteOrder.LITTLE_ENDIAN);
            bytes.asIntBuffer().put(picture);
            return n > 0 ? crc(bytes.array(), bytes.capacity()) : 0;
        }
        byte[] picture = new byte[2 * area];
        return crc(picture, Tavimbra.fillVideoByteBuffer(handle, picture, picture.length));
    }

    /** Opens under id, makes every call, fills after each 1, closes. Null if the open or the close failed. */
    static Output pass(Setup setup, List<byte[]> calls, int id) {
        long handle = open(setup.kind, id);
        if (handle == 0) {
            return null;
        }
        List<Long> crcs = new ArrayList<>();
        int invalid = 0;
        for (byte[] call : calls) {
            int result = setup.kind.video
                    ? Tavimbra.decodeVideoData(handle, call, call.length, setup.format, setup.targetWidth,
                            setup.targetHeight)
                    : Tavimbra.decodeAudioData(handle, call, call.length);
            invalid += result == -1 ? 1 : 0;
            if (result == 1) {
                crcs.add(fill(setup, handle));
            }
        }
        return close(setup.kind, handle, id) ? new Output(crcs, invalid) : null;
    }
}
