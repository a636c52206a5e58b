package com.vantrel.qorvista.test;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.TraceRecorder.Line;

import java.util.List;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The decode natives around a decoder whose status is known. */
class DecodeNativesTest {
    private long video;

    @BeforeAll
    static void load() {
        TraceRecorder.install();
    }

    @BeforeEach
    void open() {
        video = FakeDecoders.newVideo(16, 16, 16, 16, FakeDecoders.RGB32);
        TraceRecorder.clear();
    }

    @AfterEach
    void close() {
        FakeDecoders.dispose(video);
    }

    @Test
    void statusesMapToJavaResults() {
        int[][] cases = {{0, 1}, {-881, -1}, {-996, 0}, {-998, 0}, {-999, 0}};
        for (int[] c : cases) {
            FakeDecoders.setStatus(video, c[0]);
            assertEquals(c[1], Tavimbra.decodeVideoData(video, new byte[4], 4, 0, 0, 0), "status " + c[0]);
        }
    }

    @Test
    void decodeSendsTwoDebugLines() {
        assertEquals(1, Tavimbra.decodeVideoData(video, new byte[4], 4, 1, 0, 0));
        assertEquals(FakeDecoders.YUV420, FakeDecoders.lastFormat(video));
        assertEquals(List.of(new Line("Tavimbra[decodeVideoData] - Instance:0, Decode...", 1),
                new Line("Tavimbra[decodeVideoData] - Instance:0, Decode...done!", 1)), TraceRecorder.lines());
    }

    @Test
    void unknownOutputFormatFallsBackToRgb32WithWarning() {
        assertEquals(1, Tavimbra.decodeVideoData(video, new byte[4], 4, 2, 0, 0));
        assertEquals(FakeDecoders.RGB32, FakeDecoders.lastFormat(video));
        assertEquals(new Line("Tavimbra[decodeVideoData] - Instance:0 specified VideoOutputFormat is unknown2. Fall back to RGB32.",
                3), TraceRecorder.lines().get(1));
    }

    @Test
    void sizeBeyondTheArrayIsRefused() {
        int[] sizes = {5, -1, Integer.MAX_VALUE};
        for (int size : sizes) {
            TraceRecorder.clear();
            assertEquals(0, Tavimbra.decodeVideoData(video, new byte[4], size, 0, 0, 0), "size " + size);
            assertEquals(List.of(new Line("Tavimbra[decodeVideoData] - Instance:0, size " + size
                    + " exceeds the array length 4", 4)), TraceRecorder.lines());
        }
        assertEquals(-1, FakeDecoders.lastFormat(video), "the decoder was never called");
        assertEquals(0, Tavimbra.decodeVideoData(video, null, 0, 0, 0, 0));
    }
}
