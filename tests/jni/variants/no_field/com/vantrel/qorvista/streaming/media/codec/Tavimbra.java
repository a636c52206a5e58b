package com.vantrel.qorvista.streaming.media.codec;

/** A Java class without logNativePerformance and without traceLogWarnEnabled(). */
public final class Tavimbra {
    static {
        System.load(System.getProperty("tavimbra.library"));
    }

    private Tavimbra() {
    }

    public static void trace(String message, int level) {
        System.out.println(level + "|" + message);
    }

    public static boolean traceLogDebugEnabled() {
        return true;
    }

    public static boolean traceLogInfoEnabled() {
        return true;
    }

    public static boolean traceLogErrorEnabled() {
        return true;
    }

    public static native boolean initClass();

    public static native long openVideoDecoder(byte[] codecId, int instanceId);

    public static native boolean closeVideoDecoder(long handle, int instanceId);

    public static void main(String[] args) {
        System.out.println("initClass=" + initClass());
        // Opening builds a logger, which asks for every level switch.
        long handle = openVideoDecoder("48060C24-3681-40c5-9450-DE0BE8AD0F98".getBytes(), 5);
        System.out.println();
        System.out.println("closed=" + closeVideoDecoder(handle, 5));
    }
}
