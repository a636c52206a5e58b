package com.vantrel.qorvista.test.mpeg;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.RgbColumns;
import com.vantrel.qorvista.test.TraceRecorder;

import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** MPEG-4 RGB32 pictures 294 wide are ffmpeg's own bgra conversion of its decode, in every column. */
class Mpeg4RgbColumnsTest {
    // On 32-bit x86 a sample of the decode may be 1 apart (see Mpeg4NativesTest), and the conversion may round
    // otherwise.
    private static final int TOLERANCE = System.getProperty("os.arch").matches("i[3-6]86|x86") ? 4 : 0;

    @BeforeAll
    static void install() {
        TraceRecorder.install();
    }

    @ParameterizedTest(name = "294x166 at {0}x{1}")
    @CsvSource({"0, 0", "853, 480"})
    void everyColumnOfEveryRowIsFfmpegsConversion(int targetWidth, int targetHeight) {
        Path stream = Media.stream("w294.m4v", "294x166", 4, "-c:v", "mpeg4", "-bf", "0", "-q:v", "2", "-f", "m4v");
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            List<byte[]> pictures = session.decodeAll(Mpeg4NativesTest.units(stream), Tavimbra.FORMAT_RGB32,
                    targetWidth, targetHeight, null);
            int w = session.width();
            int h = session.height();
            String what = "294x166 at " + targetWidth + "x" + targetHeight;
            if (targetWidth == 0) {
                assertEquals("294x166", w + "x" + h, what);
            }
            String filter = targetWidth == 0 ? null : "scale=" + w + ":" + h + ":flags=neighbor";
            byte[] reference = Media.reference(stream, filter, "bgra", "neighbor");
            RgbColumns.assertPictures(reference, pictures, w, h, TOLERANCE, what);
        }
    }
}
