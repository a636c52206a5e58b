package com.vantrel.qorvista.test.h264;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.RgbColumns;
import com.vantrel.qorvista.test.TraceRecorder;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.IntStream;
import java.util.stream.Stream;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** RGB32 pictures of every width are ffmpeg's own bgra conversion of its decode, in every column. */
class H264RgbColumnsTest {
    // Odd targets of about 16:9 like the streams: resized, no bars.
    private static final int[][] ODD_TARGETS = {{853, 480}, {1365, 767}, {639, 359}};
    // 32-bit x86 libswscale may round a conversion otherwise than the x86_64 ffmpeg that made the reference.
    private static final int TOLERANCE = System.getProperty("os.arch").matches("i[3-6]86|x86") ? 2 : 0;

    @BeforeAll
    static void load() {
        TraceRecorder.install();
        Tavimbra.initClass();
    }

    /**
     * Every even width from 288 to 318, 1366, and 320 cropped by 6 on the left and 8 on the right: each at its own
     * size (target 0x0) and at one of the odd targets in turn.
     */
    static Stream<Arguments> cases() {
        List<Object[]> streams = new ArrayList<>();
        IntStream.concat(IntStream.rangeClosed(144, 159).map(w -> 2 * w), IntStream.of(1366))
                .forEach(w -> streams.add(new Object[] {"w" + w + ".h264", w, (w * 9 / 16 + 1) / 2 * 2}));
        streams.add(new Object[] {"crop_lr.h264", 306, 176});
        List<Arguments> cases = new ArrayList<>();
        for (int i = 0; i < streams.size(); i++) {
            Object[] s = streams.get(i);
            int[] odd = ODD_TARGETS[i % ODD_TARGETS.length];
            cases.add(Arguments.of(s[0], s[1], s[2], 0, 0));
            cases.add(Arguments.of(s[0], s[1], s[2], odd[0], odd[1]));
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "{0} at {3}x{4}")
    @MethodSource("cases")
    void everyColumnOfEveryRowIsFfmpegsConversion(String name, int width, int height, int targetWidth,
            int targetHeight) {
        Path stream = H264Media.stream(name);
        try (H264Session session = new H264Session()) {
            List<byte[]> pictures = session.decodeAll(H264Media.units(stream), Tavimbra.FORMAT_RGB32, targetWidth,
                    targetHeight);
            assertEquals(List.of(), session.unusual);
            String what = name + " at " + targetWidth + "x" + targetHeight;
            int w = session.width();
            int h = session.height();
            if (targetWidth == 0) {
                assertEquals(width + "x" + height, w + "x" + h, what);
            }
            String filter = targetWidth == 0 ? null : "scale=" + w + ":" + h + ":flags=neighbor";
            byte[] reference = H264Media.reference(stream, filter, "bgra", "-flags", "unaligned", "-vsync",
                    "passthrough");
            RgbColumns.assertPictures(reference, pictures, w, h, TOLERANCE, what);
        }
    }
}
