package com.vantrel.qorvista.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder.Line;

import java.nio.charset.StandardCharsets;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class LifecycleTest {

    @BeforeAll
    static void load() {
        TraceRecorder.install();
        Tavimbra.initClass();
    }

    @BeforeEach
    void clear() {
        TraceRecorder.clear();
    }

    private static byte[] id(String text) {
        return text.getBytes(StandardCharsets.US_ASCII);
    }

    @Test
    void onLoadReportsTheSupportedVersion() {
        assertTrue(TraceRecorder.all().contains(new Line("Tavimbra[JNI_OnLoad] - JNI version supported", 2)),
                TraceRecorder.all().toString());
    }

    @Test
    void initClassLogsItsResultAtInfo() {
        assertTrue(Tavimbra.initClass());
        assertEquals(List.of(new Line("Tavimbra[initClass] - Result:1", 2)), TraceRecorder.lines());
    }

    @Test
    void identifierOfNoCodecOrOfTheOtherKindGivesNothing() {
        assertEquals(0, Tavimbra.openVideoDecoder(id("00000000-0000-0000-0000-000000000000"), 1));
        assertEquals(0, Tavimbra.openVideoDecoder(id(Tavimbra.CODEC_AAC), 1));
        assertEquals(0, Tavimbra.openVideoDecoder(id(Tavimbra.CODEC_H264.toLowerCase()), 1));
        assertEquals(0, Tavimbra.openAudioDecoder(id(Tavimbra.CODEC_MPEG2), 1));
        assertEquals(0, Tavimbra.openAudioDecoder(new byte[0], 1));
        assertEquals(0, Tavimbra.openAudioDecoder(null, 1));
        // A decoder of the other kind is still made, initialised and dropped; only its own lines may come.
        assertEquals(List.of(), TraceRecorder.lines().stream().filter(l -> l.text().startsWith("Tavimbra[")).toList());
    }

    @Test
    void closeWithoutHandleDoesNothing() {
        assertTrue(Tavimbra.closeVideoDecoder(0, 77));
        assertTrue(Tavimbra.closeVideoDecoder(-5, 77));
        assertTrue(Tavimbra.closeAudioDecoder(0, 77));
        assertEquals(List.of(), TraceRecorder.lines());
    }

    @Test
    void closeOfUnknownInstanceFailsWithErrorLine() {
        assertFalse(Tavimbra.closeVideoDecoder(12345L, 4242));
        assertFalse(Tavimbra.closeAudioDecoder(99L, -3));
        assertEquals(List.of(
                new Line("Tavimbra[closeVideoDecoder] - Instance:4242, JAVA ID:12345, INSTANCE NOT FOUND INSIDE INTERNAL MAP",
                        4),
                new Line("Tavimbra[closeAudioDecoder] - Instance:-3, JAVA ID:99, INSTANCE NOT FOUND INSIDE INTERNAL MAP", 4)),
                TraceRecorder.lines());
    }

    @Test
    void levelSwitchesAnswerWhatWasSet() {
        try {
            Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, false);
            Tavimbra.setLevelEnabled(Tavimbra.LOG_WARN, true);
            assertFalse(Tavimbra.traceLogDebugEnabled());
            assertTrue(Tavimbra.traceLogWarnEnabled());
            Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, true);
            Tavimbra.setLevelEnabled(Tavimbra.LOG_WARN, false);
            assertTrue(Tavimbra.traceLogDebugEnabled());
            assertFalse(Tavimbra.traceLogWarnEnabled());
        } finally {
            TraceRecorder.install();
        }
    }

    @Test
    void decodeWithoutDecoderLogsNull() {
        assertEquals(0, Tavimbra.decodeVideoData(0, new byte[8], 8, 0, 640, 480));
        assertEquals(0, Tavimbra.decodeAudioData(0, new byte[8], 8));
        assertEquals(List.of(new Line("Tavimbra[decodeVideoData] - Instance: NULL", 4),
                new Line("Tavimbra[decodeAudioData] - Instance: NULL", 4)), TraceRecorder.lines());
    }

    @Test
    void queriesAndFillsWithoutDecoderGiveZero() {
        assertEquals(0, Tavimbra.getEncodedVideoWidth(0));
        assertEquals(0, Tavimbra.getDecodedVideoHeight(0));
        assertEquals(0, Tavimbra.getDecodeVideoTimeAvg(0));
        assertEquals(0, Tavimbra.getDecodeAudioTimeAvg(0));
        assertEquals(0, Tavimbra.fillVideoBuffer(0, new int[16], 16));
        assertEquals(0, Tavimbra.fillVideoByteBuffer(0, new byte[16], 16));
        assertEquals(0, Tavimbra.fillAudioBuffer(0, new byte[16], 16));
        assertEquals(List.of(), TraceRecorder.lines());
    }
}
