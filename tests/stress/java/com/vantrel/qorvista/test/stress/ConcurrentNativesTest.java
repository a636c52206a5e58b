package com.vantrel.qorvista.test.stress;

import static com.vantrel.qorvista.test.stress.Passes.close;
import static com.vantrel.qorvista.test.stress.Passes.open;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.stress.Passes.Output;
import com.vantrel.qorvista.test.stress.Passes.Setup;
import com.vantrel.qorvista.test.stress.Streams.Kind;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumMap;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Several threads each open, decode, fill and close decoders of every kind for a bounded time while other
 * threads open and close further instance ids (every third time twice, so the second open replaces the
 * first). Every pass must deliver what a pass on one thread delivers, and the registry lines must agree with
 * what the threads did.
 */
class ConcurrentNativesTest {
    private static final long SECONDS = Long.getLong("qv.stress.seconds", 3);
    private static final Pattern OPEN = Pattern.compile(
            "Tavimbra\\[open(Video|Audio)Decoder\\] - Instance:(-?\\d+), ID:(\\d+)");
    private static final Pattern CLOSE = Pattern.compile("Tavimbra\\[close(Video|Audio)Decoder\\] - Instance:(-?\\d+), "
            + "JAVA ID:(\\d+), MAP ID:(\\d+), REMOVED FROM INTERNAL MAP, SIZE: (\\d+)");

    private static final Map<Kind, List<byte[]>> STREAMS = new EnumMap<>(Kind.class);
    private static final List<String> LINES = Collections.synchronizedList(new ArrayList<>());
    private static final AtomicLong DEBUG_LINES = new AtomicLong();

    @BeforeAll
    static void streamsAndSink() throws Exception {
        Path work = Files.createDirectories(Path.of(System.getProperty("qv.workdir")));
        Path dir = Files.createTempDirectory(work, "streams");
        for (Kind kind : Kind.values()) {
            STREAMS.put(kind, Streams.calls(dir, kind));
        }
        Tavimbra.setLineSink((message, level) -> {
            if (level == Tavimbra.LOG_DEBUG) {
                DEBUG_LINES.incrementAndGet();
            } else {
                LINES.add(level + "|" + message);
            }
        });
        for (int level = Tavimbra.LOG_DEBUG; level <= Tavimbra.LOG_ERROR; level++) {
            Tavimbra.setLevelEnabled(level, true); // decoders build every line too
        }
        Tavimbra.initClass();
        LINES.clear(); // its own line
    }

    private static Output pass(Setup setup, int id) {
        return Passes.pass(setup, STREAMS.get(setup.kind()), id);
    }

    @Test
    void everyKindDecodesInThreadsAsAloneWhileIdsComeAndGo() throws Exception {
        List<Setup> setups = new ArrayList<>();
        for (Kind kind : Kind.values()) {
            if (kind.video) {
                setups.add(new Setup(kind, Tavimbra.FORMAT_RGB32, 160, 90));
                setups.add(new Setup(kind, Tavimbra.FORMAT_YUV420, 0, 0));
            } else {
                setups.add(new Setup(kind, 0, 0, 0));
            }
        }
        Map<Setup, Output> references = new HashMap<>();
        int id = 100;
        for (Setup setup : setups) {
            Output reference = pass(setup, id++);
            assertNotEquals(null, reference, setup.toString());
            assertTrue(reference.crcs().size() >= 3, setup + " delivered " + reference.crcs().size());
            assertEquals(0, reference.invalid(), setup.toString());
            references.put(setup, reference);
        }
        AtomicLong opens = new AtomicLong(setups.size());
        AtomicLong closes = new AtomicLong(setups.size());
        List<String> failures = Collections.synchronizedList(new ArrayList<>());

        long deadline = System.nanoTime() + SECONDS * 1_000_000_000L;
        List<Thread> workers = new ArrayList<>();
        for (int i = 0; i < 2 * setups.size(); i++) {
            Setup setup = setups.get(i / 2);
            int workerId = 1000 + i;
            workers.add(new Thread(() -> {
                do {
                    Output out = pass(setup, workerId);
                    opens.incrementAndGet();
                    closes.incrementAndGet();
                    if (out == null) {
                        failures.add(setup + ": open or close failed");
                    } else if (!out.equals(references.get(setup))) {
                        failures.add(setup + ": delivered " + out + ", alone " + references.get(setup));
                    }
                } while (System.nanoTime() < deadline);
            }));
        }
        AtomicBoolean stop = new AtomicBoolean();
        List<Thread> churners = new ArrayList<>();
        for (int c = 0; c < 2; c++) {
            int firstId = 5000 + 1000 * c;
            churners.add(new Thread(() -> {
                for (int round = 0; !stop.get(); round++) {
                    Kind kind = Kind.values()[round % 6];
                    int churnId = firstId + round % 7;
                    long handle = 0;
                    for (int n = 0; n < (round % 3 == 0 ? 2 : 1); n++) {
                        handle = open(kind, churnId);
                        opens.incrementAndGet();
                        if (handle == 0) {
                            failures.add(kind + ": churn open gave 0");
                        }
                    }
                    if (handle != 0) {
                        closes.incrementAndGet();
                        if (!close(kind, handle, churnId)) {
                            failures.add(kind + ": churn close failed");
                        }
                    }
                }
            }));
        }
        workers.forEach(Thread::start);
        churners.forEach(Thread::start);
        for (Thread worker : workers) {
            worker.join();
        }
        stop.set(true);
        for (Thread churner : churners) {
            churner.join();
        }

        assertEquals(List.of(), failures);
        assertTrue(DEBUG_LINES.get() > 0);
        expectConsistentRegistryLines(workers.size() + 14, opens.get(), closes.get());
        for (Kind kind : List.of(Kind.MPEG2, Kind.AAC)) { // nothing left behind in either registry
            LINES.clear();
            assertTrue(close(kind, open(kind, 99999), 99999));
            assertTrue(LINES.get(1).endsWith("REMOVED FROM INTERNAL MAP, SIZE: 0"), LINES.toString());
        }
    }

    // Every close names the handle of an open of its id, as its Java and its map address, and finds it.
    private static void expectConsistentRegistryLines(int maxEntries, long opens, long closes) {
        Map<String, Set<String>> opened = new HashMap<>();
        long openLines = 0;
        long closeLines = 0;
        List<String> lines;
        synchronized (LINES) {
            lines = new ArrayList<>(LINES);
        }
        for (String line : lines) {
            assertTrue(line.startsWith(Tavimbra.LOG_INFO + "|"), line);
            String text = line.substring(2);
            Matcher open = OPEN.matcher(text);
            Matcher close = CLOSE.matcher(text);
            if (open.matches()) {
                opened.computeIfAbsent(open.group(1) + ":" + open.group(2), k -> new HashSet<>()).add(open.group(3));
                openLines++;
            } else if (close.matches()) {
                assertEquals(close.group(3), close.group(4), text);
                assertTrue(opened.getOrDefault(close.group(1) + ":" + close.group(2), Set.of()).contains(close.group(4)),
                        "never opened: " + text);
                assertTrue(Integer.parseInt(close.group(5)) <= maxEntries, text);
                closeLines++;
            } else {
                fail("unexpected line: " + line);
            }
        }
        assertEquals(opens, openLines);
        assertEquals(closes, closeLines);
    }
}
