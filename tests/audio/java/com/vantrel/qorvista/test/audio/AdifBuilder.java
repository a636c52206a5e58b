package com.vantrel.qorvista.test.audio;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * Rewrites an ADTS stream of one single or one pair channel element as ADIF: an ADIF header with one program
 * config element, then the raw data blocks of the ADTS frames back to back.
 */
final class AdifBuilder {

    /** The frames to hand over one per call: the header with the first block, then one block each. */
    static List<byte[]> frames(List<byte[]> adtsFrames) {
        byte[] first = adtsFrames.get(0);
        int profile = (first[2] & 0xFF) >> 6;
        int frequencyIndex = ((first[2] & 0xFF) >> 2) & 0xF;
        int channels = ((first[2] & 1) << 2) | ((first[3] & 0xFF) >> 6);
        if (channels != 1 && channels != 2) {
            throw new IllegalArgumentException("one channel element only, not " + channels + " channels");
        }
        List<byte[]> result = new ArrayList<>();
        for (byte[] frame : adtsFrames) {
            result.add(rawBlock(frame));
        }
        byte[] header = header(profile, frequencyIndex, channels == 2);
        byte[] firstCall = new byte[header.length + result.get(0).length];
        System.arraycopy(header, 0, firstCall, 0, header.length);
        System.arraycopy(result.get(0), 0, firstCall, header.length, result.get(0).length);
        result.set(0, firstCall);
        return result;
    }

    private static byte[] rawBlock(byte[] adtsFrame) {
        boolean crc = (adtsFrame[1] & 1) == 0;
        int headerLength = crc ? 9 : 7;
        byte[] block = new byte[adtsFrame.length - headerLength];
        System.arraycopy(adtsFrame, headerLength, block, 0, block.length);
        return block;
    }

    private static byte[] header(int profile, int frequencyIndex, boolean pair) {
        Bits bits = new Bits();
        for (char c : "ADIF".toCharArray()) {
            bits.put(c, 8);
        }
        bits.put(0, 1); // copyright_id_present
        bits.put(0, 1); // original_copy
        bits.put(0, 1); // home
        bits.put(0, 1); // bitstream_type: constant rate, so adif_buffer_fullness follows
        bits.put(128000, 23);
        bits.put(0, 4); // one program config element
        bits.put(0, 20); // adif_buffer_fullness
        bits.put(0, 4); // element_instance_tag
        bits.put(profile, 2);
        bits.put(frequencyIndex, 4);
        bits.put(1, 4); // front channel elements
        bits.put(0, 4); // side
        bits.put(0, 4); // back
        bits.put(0, 2); // lfe
        bits.put(0, 3); // assoc data
        bits.put(0, 4); // coupling
        bits.put(0, 3); // no mono, stereo or matrix mixdown
        bits.put(pair ? 1 : 0, 1);
        bits.put(0, 4); // the element's tag
        bits.align();
        byte[] comment = "qv test".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        bits.put(comment.length, 8);
        for (byte b : comment) {
            bits.put(b & 0xFF, 8);
        }
        return bits.bytes();
    }

    private static final class Bits {
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();
        private int current;
        private int used;

        void put(int value, int count) {
            for (int i = count - 1; i >= 0; i--) {
                current = (current << 1) | ((value >> i) & 1);
                if (++used == 8) {
                    out.write(current);
                    current = 0;
                    used = 0;
                }
            }
        }

        void align() {
            while (used != 0) {
                put(0, 1);
            }
        }

        byte[] bytes() {
            align();
            return out.toByteArray();
        }
    }
}
