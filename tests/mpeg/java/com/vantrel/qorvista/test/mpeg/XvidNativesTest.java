package com.vantrel.qorvista.test.mpeg;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Xvid streams through the real natives. With MPEG quantisation the video object layer carries matrices that
 * libavcodec arranges for its inverse DCT, and Xvid's user data changes that inverse DCT.
 */
class XvidNativesTest {
    private static final int WIDTH = 352;
    private static final int HEIGHT = 288;

    private static Path xvid(String name, String quantisation) {
        List<String> args = new ArrayList<>(List.of("-threads", "1", "-c:v", "libxvid", "-bf", "2"));
        if (!quantisation.isEmpty()) {
            args.addAll(Arrays.asList(quantisation.split(" ")));
        }
        args.addAll(List.of("-lumi_aq", "1", "-b:v", "800k", "-f", "m4v"));
        return Media.stream(name, WIDTH + "x" + HEIGHT, 50, args.toArray(new String[0]));
    }

    // YUV at the stream's own size is neither blended nor resized: ffmpeg's decode byte for byte.
    @ParameterizedTest
    @CsvSource({"xvid-mpeg.m4v, -mpeg_quant 1", "xvid-h263.m4v, ''", "xvid-mpeg-g100.m4v, -mpeg_quant 1 -g 100"})
    void picturesAreFfmpegsOwnFromTheFirstOn(String name, String quantisation) {
        Path stream = xvid(name, quantisation);
        int size = WIDTH * HEIGHT * 3 / 2;
        byte[] yuv = Media.reference(stream, null, "yuv420p", "neighbor");
        List<byte[]> pictures;
        try (VideoSession session = new VideoSession(Tavimbra.CODEC_MPEG4)) {
            pictures = session.decodeAll(Mpeg4NativesTest.units(stream), Tavimbra.FORMAT_YUV420, 0, 0, null);
        }
        assertEquals(yuv.length / size - 1, pictures.size(), "all but the picture held for reordering");
        List<Integer> differing = new ArrayList<>();
        for (int i = 0; i < pictures.size(); i++) {
            if (!Arrays.equals(yuv, i * size, (i + 1) * size, pictures.get(i), 0, pictures.get(i).length)) {
                differing.add(i);
            }
        }
        assertEquals(List.of(), differing, "pictures unlike ffmpeg's");
    }
}
