package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.demo.streams.AudioFrameSplitter;
import com.vantrel.qorvista.demo.streams.AudioFrameSplitter.Framing;
import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** Feeds an audio stream to an opened decoder one frame per call and writes its PCM as a WAV file. */
final class AudioDecode {
    // Room for the largest frame of PCM: 2048 samples of 8 channels.
    private static final int PCM_BYTES = 2048 * 8 * 2;

    private final Options options;
    private final Codec codec;
    private final long handle;
    private final Path wavPath;
    private final Results results = new Results();
    private AudioFrameSplitter.Header first;
    private int sampleRate;
    private int channels;
    private int frames;

    AudioDecode(Options options, Codec codec, long handle, Path wavPath) {
        this.options = options;
        this.codec = codec;
        this.handle = handle;
        this.wavPath = wavPath;
    }

    static Framing framing(Codec codec) {
        return codec == Codec.AAC ? Framing.ADTS : codec == Codec.AC3 ? Framing.AC3 : Framing.MPEG;
    }

    List<String> run(byte[] stream, PrintStream err) throws ToolException, IOException {
        Framing framing = framing(codec);
        List<byte[]> input = AudioFrameSplitter.split(stream, framing);
        if (input.isEmpty()) {
            throw new ToolException(ToolException.FAILED, "nothing decodable in " + options.input + ": no "
                    + codec.title + " frame");
        }
        Progress progress = new Progress(err, options.progress, stream.length, "frames");
        byte[] pcm = new byte[PCM_BYTES];
        WavWriter wav = null;
        long fed = 0;
        try {
            for (byte[] frame : input) {
                long start = System.nanoTime();
                int result = Tavimbra.decodeAudioData(handle, frame, frame.length);
                results.add(result, System.nanoTime() - start);
                int n = result == 1 ? Tavimbra.fillAudioBuffer(handle, pcm, pcm.length) : 0;
                if (n > 0) {
                    if (wav == null) {
                        wav = openWav(AudioFrameSplitter.header(frame, 0, framing), n);
                    }
                    wav.write(pcm, n);
                    frames++;
                }
                fed += frame.length;
                progress.update(fed, frames);
            }
        } finally {
            if (wav != null) {
                wav.close();
            }
        }
        progress.finish();
        if (wav == null) {
            throw new ToolException(ToolException.FAILED, "nothing decodable in " + options.input + ": "
                    + results.calls() + " frames gave no PCM");
        }
        return summary(input.size(), wav.dataBytes());
    }

    // The WAV format from the first decoded frame's header and the size of its PCM.
    private WavWriter openWav(AudioFrameSplitter.Header header, int pcmBytes) throws IOException, ToolException {
        first = header;
        // AC-3 comes out mixed down to two channels; the others keep the stream's.
        channels = codec == Codec.AC3 ? 2 : header.channels();
        if (channels == 0) {
            throw new ToolException(ToolException.FAILED, options.input
                    + ": channels set by a program config element are not supported");
        }
        sampleRate = header.sampleRate();
        // With SBR, AAC gives twice the samples of its header's rate.
        if (pcmBytes / (2 * channels) == 2 * header.samples()) {
            sampleRate *= 2;
        }
        return new WavWriter(wavPath, sampleRate, channels);
    }

    private List<String> summary(int inputFrames, long pcmBytes) {
        List<String> lines = new ArrayList<>();
        lines.add("calls:       " + results.calls() + " (one frame each)");
        lines.add("results:     " + results);
        lines.add("frames:      " + frames + " decoded of " + inputFrames);
        lines.add(String.format("stream:      %d Hz, %d channels, %d samples per frame", first.sampleRate(),
                first.channels(), first.samples()));
        lines.add(String.format("pcm:         %d Hz, %d channels, %d bytes, %.2f s", sampleRate, channels, pcmBytes,
                pcmBytes / (2.0 * channels * sampleRate)));
        lines.add("decode time: " + results.timing(Tavimbra.getDecodeAudioTimeAvg(handle), "frame"));
        return lines;
    }
}
