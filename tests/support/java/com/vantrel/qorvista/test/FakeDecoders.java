package com.vantrel.qorvista.test;

/** Test-only decoders with known pictures, usable with the real natives through their handles. */
public final class FakeDecoders {
    public static final int RGB32 = 11;
    public static final int YUV420 = 5;

    static {
        System.load(System.getProperty("qv.lib.jni_test_fakes"));
    }

    private FakeDecoders() {
    }

    /** RGB32 pixel (x, y) holds ((y + 1) << 16) | (x + 1); YUV byte i holds i % 251 + 1. */
    public static native long newVideo(int decodedWidth, int decodedHeight, int displayWidth, int displayHeight,
            int colorFormat);

    public static native long newAudio(byte[] pcm);

    /** How often the natives released the picture. */
    public static native int flushes(long handle);

    public static native void setEncoded(long handle, int width, int height, int polarity);

    public static native void setTimeAvg(long handle, int micros);

    /** The status the fake video decoder's decode returns. */
    public static native void setStatus(long handle, int status);

    /** The colour format of the last decode call, -1 before any. */
    public static native int lastFormat(long handle);

    public static native void dispose(long handle);

    public static int pixel(int x, int y) {
        return ((y + 1) << 16) | (x + 1);
    }
}
