package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.RgbColumns;
import com.vantrel.qorvista.test.TraceRecorder;

import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** A full-range stream converts as ffmpeg converts it, without libswscale complaining picture after picture. */
class H264FullRangeTest {
    // 32-bit x86 libswscale may round a conversion otherwise than the x86_64 ffmpeg that made the reference.
    private static final int TOLERANCE = System.getProperty("os.arch").matches("i[3-6]86|x86") ? 2 : 0;

    @BeforeAll
    static void load() {
        TraceRecorder.install(); // debug on
        Tavimbra.initClass();
    }

    @Test
    void picturesAreFfmpegsBgraWithAtMostOneLibswscaleLine() {
        Path stream = H264Media.stream("full_range.h264");
        TraceRecorder.clear();
        List<byte[]> pictures;
        try (H264Session session = new H264Session()) {
            pictures = session.decodeAll(H264Media.units(stream), Tavimbra.FORMAT_RGB32, 0, 0);
            assertEquals(List.of(), session.unusual);
            assertEquals("318x180", session.width() + "x" + session.height());
        }
        List<String> swscale = TraceRecorder.texts().stream().filter(t -> t.contains("libswscale: "))
                .collect(Collectors.toList());
        assertTrue(swscale.size() <= 1, swscale.toString());
        assertTrue(pictures.size() >= 20, pictures.size() + " pictures");
        byte[] reference = H264Media.reference(stream, null, "bgra", "-flags", "unaligned", "-vsync", "passthrough");
        RgbColumns.assertPictures(reference, pictures, 318, 180, TOLERANCE, "full_range.h264");
    }
}
