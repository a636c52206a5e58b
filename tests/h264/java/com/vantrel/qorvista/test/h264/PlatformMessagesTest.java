package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.ChildJvm;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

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
}
