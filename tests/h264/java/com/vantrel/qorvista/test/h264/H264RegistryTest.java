package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder;
import com.vantrel.qorvista.test.TraceRecorder.Line;

import java.nio.charset.StandardCharsets;
import java.util.List;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The registry cases that need real decoders behind the handles. */
class H264RegistryTest {
    private static final byte[] H264 = Tavimbra.CODEC_H264.getBytes(StandardCharsets.US_ASCII);
    private static final byte[] AAC = Tavimbra.CODEC_AAC.getBytes(StandardCharsets.US_ASCII);

    @BeforeAll
    static void load() {
        TraceRecorder.install();
        Tavimbra.initClass();
    }

    @BeforeEach
    void debugOn() {
        Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, true);
        TraceRecorder.clear();
    }

    @AfterEach
    void debugOff() {
        Tavimbra.setLevelEnabled(Tavimbra.LOG_DEBUG, false);
    }

    private static List<String> destroyed(int id) {
        String line = "IppVideoDecoderH264::~IppVideoDecoderH264[" + id + "] -> CLEANING DECODER DONE!";
        return TraceRecorder.lines().stream().map(Line::text).filter(line::equals).toList();
    }

    @Test
    void openingTheSameIdAgainReplacesAndDestroysTheFirstDecoder() {
        long first = Tavimbra.openVideoDecoder(H264, 9101);
        assertNotEquals(0, first);
        assertEquals(List.of(), destroyed(9101));
        long second = Tavimbra.openVideoDecoder(H264, 9101);
        assertNotEquals(0, second);
        assertEquals(1, destroyed(9101).size());
        // The entry now holds the second decoder, which still works.
        assertEquals(0, Tavimbra.getEncodedVideoWidth(second));
        assertTrue(Tavimbra.closeVideoDecoder(second, 9101));
        assertEquals(2, destroyed(9101).size());
    }

    @Test
    void closingTwiceFailsTheSecondTime() {
        long handle = Tavimbra.openVideoDecoder(H264, 9102);
        assertTrue(Tavimbra.closeVideoDecoder(handle, 9102));
        TraceRecorder.clear();
        assertFalse(Tavimbra.closeVideoDecoder(handle, 9102));
        assertEquals(List.of(new Line("Tavimbra[closeVideoDecoder] - Instance:9102, JAVA ID:" + handle
                + ", INSTANCE NOT FOUND INSIDE INTERNAL MAP", 4)), TraceRecorder.lines());
    }

    @Test
    void oneIdInBothRegistriesNamesTwoDecoders() {
        long video = Tavimbra.openVideoDecoder(H264, 9103);
        long audio = Tavimbra.openAudioDecoder(AAC, 9103);
        assertNotEquals(0, video);
        assertNotEquals(0, audio);
        assertEquals(List.of(), destroyed(9103));
        assertTrue(Tavimbra.closeVideoDecoder(video, 9103));
        assertEquals(1, destroyed(9103).size());
        assertTrue(Tavimbra.closeAudioDecoder(audio, 9103));
        assertFalse(Tavimbra.closeVideoDecoder(video, 9103));
    }
}
