package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.demo.streams.ElementaryStreamSplitter;
import com.vantrel.qorvista.demo.streams.H264Chunker;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.IOException;
import java.io.PrintStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Feeds a video stream to an opened decoder as the appliance does (H.264 one unit per call or in chunks, MPEG-2
 * and MPEG-4 one picture unit per call) and fetches each picture the decoder reports ready.
 */
final class VideoDecode {
    private final Options options;
    private final Codec codec;
    private final long handle;
    private final PictureOutput output;
    private final Results results = new Results();
    private int pictures;
    private int filled;
    private int canvasWidth;
    private int canvasHeight;
    private final int[][] buffers = new int[2][];
    private byte[] yuv;

    VideoDecode(Options options, Codec codec, long handle, PictureOutput output) {
        this.options = options;
        this.codec = codec;
        this.handle = handle;
        this.output = output;
    }

    List<String> run(byte[] stream, PrintStream err) throws ToolException, IOException {
        List<byte[]> units = units(stream);
        if (units.isEmpty()) {
            throw new ToolException(ToolException.FAILED, "nothing decodable in " + options.input + ": no "
                    + codec.title + " start code");
        }
        Progress progress = new Progress(err, options.progress, stream.length, "pictures");
        long fed = 0;
        for (byte[] unit : units) {
            long start = System.nanoTime();
            int result = Tavimbra.decodeVideoData(handle, unit, unit.length, options.format, options.width,
                    options.height);
            results.add(result, System.nanoTime() - start);
            if (result == 1) {
                fetch();
                // Each H.264 fill takes one picture from a pool of four: empty it before the next call.
                while (codec == Codec.H264 && fetch()) {
                    continue;
                }
            }
            fed += unit.length;
            progress.update(fed, pictures);
        }
        progress.finish();
        if (pictures == 0) {
            throw new ToolException(ToolException.FAILED, "nothing decodable in " + options.input + ": "
                    + results.calls() + " calls to the " + codec.title + " decoder gave no picture");
        }
        return summary();
    }

    private List<byte[]> units(byte[] stream) {
        switch (codec) {
            case H264:
                return options.chunk > 0 ? H264Chunker.chunks(stream, options.chunk) : H264Chunker.units(stream);
            case MPEG2:
                return ElementaryStreamSplitter.split(stream, ElementaryStreamSplitter.Kind.MPEG2);
            default:
                return ElementaryStreamSplitter.split(stream, ElementaryStreamSplitter.Kind.MPEG4);
        }
    }

    // Copies the oldest ready picture out of the decoder; false when there was none.
    private boolean fetch() throws IOException, ToolException {
        int w = Tavimbra.getDecodedVideoWidth(handle);
        int h = Tavimbra.getDecodedVideoHeight(handle);
        if (w <= 0 || h <= 0) {
            return false;
        }
        // Two buffers in turn: the other one still holds the last picture when this fill brings none.
        int[] rgb = buffers[pictures % 2];
        if (rgb == null || rgb.length != w * h) {
            rgb = new int[w * h];
            buffers[pictures % 2] = rgb;
        } else {
            Arrays.fill(rgb, 0);
        }
        int n;
        if (options.format == Tavimbra.FORMAT_RGB32) {
            n = Tavimbra.fillVideoBuffer(handle, rgb, rgb.length);
        } else {
            if (yuv == null || yuv.length < w * h * 2) {
                yuv = new byte[w * h * 2];
            }
            n = Tavimbra.fillVideoByteBuffer(handle, yuv, yuv.length);
            int[] size = n > 0 ? Pictures.yuvSize(n, w, h) : null;
            if (n > 0 && size == null) {
                throw new ToolException(ToolException.FAILED, "a YUV picture of " + n + " bytes does not fit "
                        + w + "x" + h);
            }
            if (size != null) {
                Pictures.yuvToRgb(yuv, size[0], size[1], rgb, w, h);
            }
        }
        if (n <= 0) {
            return false;
        }
        filled = n;
        canvasWidth = w;
        canvasHeight = h;
        output.picture(++pictures, rgb, w, h);
        return true;
    }

    private List<String> summary() {
        List<String> lines = new ArrayList<>();
        lines.add(String.format("calls:       %d (%s)", results.calls(), feeding()));
        lines.add("results:     " + results);
        lines.add("pictures:    " + pictures + " decoded");
        int interlace = Tavimbra.getEncodedVideoInterlacingType(handle);
        lines.add(String.format("encoded:     %dx%d, interlace type %d (%s)", Tavimbra.getEncodedVideoWidth(handle),
                Tavimbra.getEncodedVideoHeight(handle), interlace, interlaceName(interlace)));
        lines.add(String.format("picture:     %dx%d for target %dx%d, %s", canvasWidth, canvasHeight,
                options.width, options.height, options.format == Tavimbra.FORMAT_RGB32
                        ? "fillVideoBuffer filled " + filled + " ints"
                        : "YUV 4:2:0, fillVideoByteBuffer filled " + filled + " bytes"));
        lines.add("decode time: " + results.timing(Tavimbra.getDecodeVideoTimeAvg(handle), "picture"));
        return lines;
    }

    private String feeding() {
        if (codec != Codec.H264) {
            return "one picture unit each";
        }
        String pieces = options.chunk > 0 ? "chunks of up to " + options.chunk + " bytes" : "one unit each";
        return pieces + ", then an end-of-stream unit";
    }

    private static String interlaceName(int type) {
        switch (type) {
            case 0:
                return "progressive";
            case 2:
                return "top field first";
            case 3:
                return "bottom field first";
            default:
                return "unknown";
        }
    }
}
