package com.vantrel.qorvista.test;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;

/**
 * Records native log lines. Name it in -Dtavimbra.lineSink to catch the lines sent while the library loads.
 */
public final class TraceRecorder implements Tavimbra.LineSink {

    /** One native log line. */
    public record Line(String text, int level) {
    }

    private static final List<Line> LINES = new ArrayList<>();
    private static final List<Line> ALL = new ArrayList<>();

    @Override
    public void line(String message, int level) {
        synchronized (LINES) {
            LINES.add(new Line(message, level));
            ALL.add(new Line(message, level));
        }
    }

    /** Every line since the JVM started, whatever clear() did. */
    public static List<Line> all() {
        synchronized (LINES) {
            return new ArrayList<>(ALL);
        }
    }

    /** Installs a recorder as the sink and enables every level for decoders opened afterwards. */
    public static void install() {
        Tavimbra.setLineSink(new TraceRecorder());
        for (int level = Tavimbra.LOG_DEBUG; level <= Tavimbra.LOG_ERROR; level++) {
            Tavimbra.setLevelEnabled(level, true);
        }
    }

    public static List<Line> lines() {
        synchronized (LINES) {
            return new ArrayList<>(LINES);
        }
    }

    public static List<String> texts() {
        return lines().stream().map(Line::text).collect(Collectors.toList());
    }

    public static void clear() {
        synchronized (LINES) {
            LINES.clear();
        }
    }
}
