package com.vantrel.qorvista.test.target;

/** Test-only: a memory region at or above 2 GiB and decoders placed in it (native/high_memory.cpp). */
final class HighMemory {
    static {
        System.load(System.getProperty("qv.lib.high_memory"));
    }

    private HighMemory() {
    }

    /** Start of the region, 0 when no address at or above 2 GiB was free. */
    static native long base();

    static native long size();

    /** Width of a native pointer: 32 on i386, 64 on x86_64. */
    static native int pointerBits();

    /** While on, this thread's C++ allocations (the library's included) come from the region. */
    static native void placeHigh(boolean on);

    /** A video decoder in the region whose picture holds bytes i % 251 + 1. */
    static native long newVideo(int decodedWidth, int decodedHeight, int displayWidth, int displayHeight,
            int pictureBytes);

    /** An audio decoder in the region whose PCM is pcmBytes bytes of 0x5A. */
    static native long newAudio(int pcmBytes);

    static boolean contains(long handle) {
        return handle >= base() && handle < base() + size();
    }
}
