package com.vantrel.qorvista.test.targets;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantrel.qorvista.demo.Codec;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;
import com.vantrel.qorvista.test.ChildJvm;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Interlaced and MPEG-2 streams (scaled with linear interpolation) at targets from the narrowest the sizing
 * rule gives to very tall: no run crashes the virtual machine, and each gives every picture the stream gives at
 * its own size, in RGB32 as in YUV 4:2:0.
 */
class NarrowTargetsTest {
    static final String[] SD_TARGETS = {"2x3000", "3x1000", "4x4000", "5x576", "6x16", "8x8", "2x2", "4x3000",
            "5x5000", "3x300"};
    static final String[] HD_TARGETS = {"8x3000", "12x1000", "16x4000", "10x1080", "4x16", "2x2", "12x12",
            "16x3000", "9x9", "6x6000"};
    static final Pattern RUN = Pattern.compile("run (\\d+) targets (\\S*) pictures (\\d+)");
    static final int PICTURES = 10;

    /** One decode of the stream: the targets handed over at its sequence headers, the pictures filled. */
    record Run(String line, List<String> targets, int pictures) {
    }

    @TempDir
    static Path media;

    @ParameterizedTest
    @CsvSource({
        "mpeg2, 720x576, mpeg2video -f mpeg2video",
        "mpeg2, 704x576, mpeg2video -f mpeg2video",
        "mpeg2, 640x480, mpeg2video -f mpeg2video",
        "mpeg2, 352x288, mpeg2video -f mpeg2video",
        "mpeg2, 1920x1080, mpeg2video -f mpeg2video",
        "h264, 720x576, libx264 -preset ultrafast -flags +ildct+ilme -x264-params tff=1:log=-1 -f h264",
        "h264, 1920x1080, libx264 -preset ultrafast -flags +ildct+ilme -x264-params tff=1:log=-1 -f h264",
        "mpeg4, 1920x1080, mpeg4 -flags +ildct+ilme -top 1 -f m4v",
    })
    void everyTargetSurvivesAndGivesEveryPicture(String codec, String size, String encoder) throws Exception {
        Path stream = stream(codec, size, encoder);
        boolean hd = Integer.parseInt(size.split("x")[1]) > 576;
        String[] targets = hd ? HD_TARGETS : SD_TARGETS;
        int ownSize = runs(codec, stream, "yuv", "0x0").get(0).pictures();
        assertTrue(ownSize > 0, "pictures at the stream's own size: " + ownSize);
        // YUV 4:2:0 is converted in one call over the whole picture: RGB32 must give as many pictures.
        List<Run> yuv = runs(codec, stream, "yuv", targets);
        List<Run> rgb = runs(codec, stream, "rgb", targets);
        for (int k = 0; k < targets.length; k++) {
            String what = codec + " " + size + ", RGB32 " + rgb.get(k).line() + ", YUV420 " + yuv.get(k).line();
            assertEquals(yuv.get(k).pictures(), rgb.get(k).pictures(), what);
            // A 16:9 stream letterboxed into 2x2 is 0 wide: that sequence has no picture to give.
            if (!(hd && rgb.get(k).targets().contains("2x2"))) {
                assertEquals(ownSize, rgb.get(k).pictures(), what);
            }
        }
    }

    // Ten pictures with a sequence header every five: the headers the runs take their next target at.
    private static Path stream(String codec, String size, String encoder) throws Exception {
        Path path = media.resolve(codec + "-" + size);
        List<String> command = new ArrayList<>(List.of("ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "testsrc2=s=" + size + ":r=25", "-frames:v", Integer.toString(PICTURES), "-g", "5", "-c:v"));
        command.addAll(Arrays.asList(encoder.split(" ")));
        command.add(path.toString());
        assertEquals(0, new ProcessBuilder(command).inheritIO().start().waitFor(), String.join(" ", command));
        return path;
    }

    /** The runs of a child virtual machine over the targets; a crash fails with what it printed. */
    private static List<Run> runs(String codec, Path stream, String format, String... targets) throws Exception {
        List<String> args = new ArrayList<>(List.of(codec, stream.toString(), format));
        args.addAll(Arrays.asList(targets));
        Path out = Files.createTempFile(media, "run", ".txt");
        Process child = new ProcessBuilder(ChildJvm.command(TargetRun.class, List.of(Tavimbra.class, Codec.class),
                args.toArray(new String[0]))).directory(media.toFile()).redirectErrorStream(true)
                .redirectOutput(out.toFile()).start();
        int status = child.waitFor();
        String printed = Files.readString(out, StandardCharsets.UTF_8);
        assertEquals(0, status, format + " " + stream.getFileName() + " ended with " + status + ":\n" + printed);
        List<Run> runs = new ArrayList<>();
        for (Matcher run = RUN.matcher(printed); run.find();) {
            runs.add(new Run(run.group(), Arrays.asList(run.group(2).split(",")), Integer.parseInt(run.group(3))));
        }
        assertEquals(targets.length, runs.size(), printed);
        return runs;
    }
}
