package com.vantrel.qorvista.test.stress;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.stress.Passes.Output;
import com.vantrel.qorvista.test.stress.Passes.Setup;
import com.vantrel.qorvista.test.stress.Streams.Kind;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Queue;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;

/**
 * Components that each call initClass before their decoders, from threads of their own: initClass again and
 * again while other threads open, decode and close. Every close must find its decoder, every pass must deliver
 * what it delivers alone, and nothing may hang.
 */
class RepeatedInitClassTest {
    private static final int AAC_THREADS = 20;
    private static final int H264_THREADS = 4;
    private static final int ROUNDS = 1000;
    // Rounds stop early once the budget is spent (a JVM that only interprets is slow); a thread still running
    // long after it is taken as hung.
    private static final long BUDGET_SECONDS = 20;
    private static final long HUNG_SECONDS = 120;

    private static final String RESULT = Tavimbra.LOG_INFO + "|Tavimbra[initClass] - Result:1";
    private static final Pattern OPEN = Pattern.compile(
            Tavimbra.LOG_INFO + "\\|Tavimbra\\[open(Video|Audio)Decoder\\] - Instance:\\d+, ID:\\d+");
    private static final Pattern CLOSE = Pattern.compile(Tavimbra.LOG_INFO + "\\|Tavimbra\\[close(Video|Audio)"
            + "Decoder\\] - Instance:\\d+, JAVA ID:(\\d+), MAP ID:\\2, REMOVED FROM INTERNAL MAP, SIZE: \\d+");

    /** A pass a thread repeats, and what it delivers on one thread. */
    private record Job(Setup setup, List<byte[]> calls, Output alone) {
    }

    private static String kindOf(String line) {
        if (line.equals(RESULT)) {
            return "initClass";
        }
        if (OPEN.matcher(line).matches()) {
            return "open";
        }
        return CLOSE.matcher(line).matches() ? "close" : line;
    }

    @Test
    void initClassFromEveryThreadLeavesOpensAndClosesAlone() throws Exception {
        Path dir = Files.createTempDirectory(Files.createDirectories(Path.of(System.getProperty("qv.workdir"))),
                "initclass");
        Queue<String> lines = new ConcurrentLinkedQueue<>();
        Tavimbra.setLineSink((message, level) -> {
            if (level != Tavimbra.LOG_DEBUG) {
                lines.add(level + "|" + message);
            }
        });
        assertTrue(Tavimbra.initClass());
        Job aac = job(new Setup(Kind.AAC, 0, 0, 0), Streams.calls(dir, Kind.AAC).subList(0, 3));
        Job h264 = job(new Setup(Kind.H264, Tavimbra.FORMAT_RGB32, 160, 90), Streams.calls(dir, Kind.H264));
        lines.clear();

        AtomicLong passes = new AtomicLong();
        List<String> failures = Collections.synchronizedList(new ArrayList<>());
        CountDownLatch start = new CountDownLatch(1);
        long budgetEnd = System.nanoTime() + TimeUnit.SECONDS.toNanos(BUDGET_SECONDS);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < AAC_THREADS + H264_THREADS; t++) {
            Job job = t < AAC_THREADS ? aac : h264;
            int id = 2000 + t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    for (int round = 0; round < ROUNDS && (round == 0 || System.nanoTime() < budgetEnd); round++) {
                        if (!Tavimbra.initClass()) {
                            failures.add(id + ": initClass gave false");
                        }
                        Output out = Passes.pass(job.setup, job.calls, id);
                        passes.incrementAndGet();
                        if (!job.alone.equals(out)) {
                            failures.add(id + " round " + round + ": delivered " + out + ", alone " + job.alone);
                        }
                    }
                } catch (Throwable e) {
                    failures.add(id + ": " + e);
                }
            });
            thread.setDaemon(true); // one stuck in the library must not keep the JVM from ending
            threads.add(thread);
            thread.start();
        }
        start.countDown();
        long hungEnd = budgetEnd + TimeUnit.SECONDS.toNanos(HUNG_SECONDS);
        for (Thread thread : threads) {
            thread.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(hungEnd - System.nanoTime())));
        }
        assertEquals(0, threads.stream().filter(Thread::isAlive).count(), "threads hung");

        assertEquals(List.of(), failures.subList(0, Math.min(failures.size(), 20)));
        // One initClass, one open and one close line per pass, and nothing else (no close that missed its entry).
        Map<String, Long> kinds = new TreeMap<>();
        lines.forEach(line -> kinds.merge(kindOf(line), 1L, Long::sum));
        assertEquals(Map.of("initClass", passes.get(), "open", passes.get(), "close", passes.get()), kinds);
    }

    private static Job job(Setup setup, List<byte[]> calls) {
        Output alone = Passes.pass(setup, calls, 1999);
        assertNotEquals(null, alone, setup.toString());
        assertEquals(0, alone.invalid(), setup.toString());
        assertFalse(alone.crcs().isEmpty(), setup + " delivered nothing");
        return new Job(setup, calls, alone);
    }
}
