package com.vantrel.qorvista.streaming.media.codec;

/** A Java class without trace(String, int). */
public final class Tavimbra {
    static {
        System.load(System.getProperty("tavimbra.library"));
    }

    private Tavimbra() {
    }

    public static native boolean initClass();

    public static void main(String[] args) {
        boolean result = initClass();
        System.out.println();
        System.out.println("initClass=" + result);
    }
}
