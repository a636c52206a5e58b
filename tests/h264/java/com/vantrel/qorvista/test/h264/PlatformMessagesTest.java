package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.ChildJvm;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.test.TraceRecorder.Line;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** What the codec platform says about a damaged stream never reaches the host process's standard error. */
class PlatformMessagesTest {

    @ParameterizedTest
    @ValueSource(booleans = {true, false})
    void damagedStreamLeavesStandardErrorEmptyAndSpeaksOnlyWhenDebugIsOn(boolean debug) throws Exception {
        Path work = Files.createDirectories(Path.of(System.getProperty("qv.workdir")));
        Path err = Files.createTempFile(work, "stderr", ".txt");
        Path out = Files.createTempFile(work, "stdout", ".txt");
        Process child = new ProcessBuilder(ChildJvm.command(DamagedStreamRun.class, List.of(Tavimbra.class),
                Boolean.toString(debug), H264Media.stream("p720.h264").toString()))
                .redirectError(err.toFile()).redirectOutput(out.toFile()).start();
        int status = child.waitFor();
        String stdout = Files.readString(out, StandardCharsets.UTF_8);
        String stderr = Files.readString(err, StandardCharsets.UTF_8);
        assertEquals(0, status, stdout + stderr);
        assertEquals("", stderr, "standard error; standard output: " + stdout);
        Matcher counts = Pattern.compile("pictures=(\\d+) platformDebug=(\\d+) platformOther=(\\d+)").matcher(stdout);
        assertTrue(counts.find(), stdout);
        assertTrue(Integer.parseInt(counts.group(1)) > 0, "the stream still decodes: " + stdout);
        assertEquals(debug, Integer.parseInt(counts.group(2)) > 0, stdout);
        assertEquals(0, Integer.parseInt(counts.group(3)), stdout);
        Files.delete(err);
        Files.delete(out);
    }

    private static final Pattern CALL =
            Pattern.compile("Tavimbra\\[decodeVideoData\\] - Instance:(\\d+), Decode\\.\\.\\.(done!)?");
    private static final Pattern LIBRARY_LINE = Pattern.compile("lib(avcodec|swscale|swresample): .*", Pattern.DOTALL);

    /**
     * Two 1280-wide decoders (the library's worker threads decode them) fed in turn, one unit per call: the
     * damaged stream's lines arrive within its own calls, none within the clean stream's.
     */
    @Test
    void linesArriveWithinTheCallsOfTheDecoderTheyAreAbout() {
        TraceRecorder.install();
        Tavimbra.initClass();
        List<byte[]> damaged = DamagedStreamRun.damaged(H264Media.units(H264Media.stream("p720.h264")));
        List<byte[]> clean = H264Media.units(H264Media.stream("p720.h264"));
        TraceRecorder.clear();
        try (H264Session broken = new H264Session(); H264Session sound = new H264Session()) {
            for (int i = 0; i < damaged.size(); i++) {
                decodeAndFill(broken, damaged.get(i));
                decodeAndFill(sound, clean.get(i));
            }
            int inCallOf = 0;
            int own = 0;
            List<String> misplaced = new ArrayList<>();
            for (Line line : TraceRecorder.lines()) {
                Matcher call = CALL.matcher(line.text());
                if (call.matches()) {
                    inCallOf = call.group(2) == null ? Integer.parseInt(call.group(1)) : 0;
                } else if (LIBRARY_LINE.matcher(line.text()).matches()) {
                    if (inCallOf == broken.id && line.level() == Tavimbra.LOG_DEBUG) {
                        own++;
                    } else {
                        misplaced.add("in a call of " + inCallOf + " at level " + line.level() + ": " + line.text());
                    }
                }
            }
            assertTrue(own > 0, "the damaged stream's decoder heard nothing");
            assertEquals(List.of(), misplaced, "damaged " + broken.id + ", clean " + sound.id);
        } finally {
            Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, false);
        }
    }

    private static void decodeAndFill(H264Session session, byte[] unit) {
        if (session.decode(unit, Tavimbra.FORMAT_YUV420, 0, 0) == 1) {
            session.fillBytes();
        }
    }
}
