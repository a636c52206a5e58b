package com.vantrel.qorvista.demo;

/** The results of the decode calls by kind (1, 0, -1) and the time spent in them. */
final class Results {
    private final int[] byKind = new int[3];
    private int other;
    private long nanos;

    void add(int result, long callNanos) {
        if (result >= -1 && result <= 1) {
            byKind[result + 1]++;
        } else {
            other++;
        }
        nanos += callNanos;
    }

    int calls() {
        return byKind[0] + byKind[1] + byKind[2] + other;
    }

    /** The library's own average (0 until it has a complete window of 100) beside the tool's per call. */
    String timing(int libraryAverage, String unit) {
        String library = libraryAverage > 0
                ? libraryAverage + " us per " + unit + " (library, last 100 " + unit + "s)"
                : "library average not yet available (it needs 100 " + unit + "s)";
        return String.format("%s; %d us per call measured by the tool", library, nanos / 1000 / Math.max(1, calls()));
    }

    @Override
    public String toString() {
        return "1 x" + byKind[2] + ", 0 x" + byKind[1] + ", -1 x" + byKind[0] + (other > 0 ? ", other x" + other : "");
    }
}
