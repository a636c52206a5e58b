package com.vantrel.qorvista.demo;

import java.io.PrintStream;

/** A progress line on standard error, rewritten in place twice a second once a decode has run for a second. */
final class Progress {
    private static final long START_NANOS = 1_000_000_000L;
    private static final long STEP_NANOS = 500_000_000L;

    private final PrintStream err;
    private final boolean enabled;
    private final long total;
    private final String what;
    private final long start = System.nanoTime();
    private long shown = start - STEP_NANOS + START_NANOS;
    private boolean printed;

    Progress(PrintStream err, boolean enabled, long total, String what) {
        this.err = err;
        this.enabled = enabled;
        this.total = Math.max(1, total);
        this.what = what;
    }

    void update(long done, int decoded) {
        long now = System.nanoTime();
        if (!enabled || now - shown < STEP_NANOS) {
            return;
        }
        shown = now;
        printed = true;
        err.printf("\r%3d%% of the input, %d %s decoded", done * 100 / total, decoded, what);
        err.flush();
    }

    void finish() {
        if (printed) {
            err.println();
        }
    }
}
