package com.vantrel.qorvista.demo;

import com.vantrel.qorvista.streaming.media.codec.Tavimbra;

import java.nio.charset.StandardCharsets;

/** Loads the library, initialises it, and opens and closes a decoder of every codec. */
public final class TavimbraDemo {
    private TavimbraDemo() {
    }

    public static void main(String[] args) {
        Tavimbra.setLineSink((message, level) -> System.out.println("[" + level + "] " + message));
        Tavimbra.initClass();
        String[][] codecs = {
            {"H.264", Tavimbra.CODEC_H264, "video"}, {"MPEG-4", Tavimbra.CODEC_MPEG4, "video"},
            {"MPEG-2", Tavimbra.CODEC_MPEG2, "video"}, {"AAC", Tavimbra.CODEC_AAC, "audio"},
            {"MPEG audio", Tavimbra.CODEC_MPEG_AUDIO, "audio"}, {"AC-3", Tavimbra.CODEC_AC3, "audio"}};
        int instance = 1;
        for (String[] codec : codecs) {
            byte[] id = codec[1].getBytes(StandardCharsets.US_ASCII);
            boolean video = codec[2].equals("video");
            long handle = video ? Tavimbra.openVideoDecoder(id, instance) : Tavimbra.openAudioDecoder(id, instance);
            System.out.println(codec[0] + ": " + (handle != 0 ? "decoder opened" : "not available"));
            if (handle != 0) {
                boolean closed = video ? Tavimbra.closeVideoDecoder(handle, instance)
                        : Tavimbra.closeAudioDecoder(handle, instance);
                System.out.println(codec[0] + ": closed " + closed);
            }
            instance++;
        }
    }
}
